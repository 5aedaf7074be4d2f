#include "OfflineRenderer.h"

#include <chrono>

void OfflineRenderer::Levels::add (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* data = buffer.getReadPointer (c, start);

        for (int i = 0; i < numSamples; ++i)
        {
            peak = juce::jmax (peak, std::abs (data[i]));
            sumOfSquares += (double) data[i] * (double) data[i];
        }
    }

    count += (juce::int64) numSamples * buffer.getNumChannels();
}

OfflineRenderer::OfflineRenderer (GuipluginAudioProcessor& processorToUse, int blockSizeToUse, bool compensateLatency,
                                  ImpulseResponseWait waitToUse)
    : processor (processorToUse), blockSize (blockSizeToUse), compensate (compensateLatency), waitForImpulseResponses (std::move (waitToUse))
{
    if (! waitForImpulseResponses)
        waitForImpulseResponses = [this] (const std::function<void()>& step)
        {
            return processor.tapeProcessor.waitForImpulseResponses (step, std::chrono::seconds (30));
        };
}

// Waits until the tape models have taken over their impulse responses (loaded on a background
// thread), then runs 0.1 s of silent blocks so that the convolutions' fades to them end and the
// gains reach their targets: a render does not depend on timing. Silence leaves the filters and
// the tape models at rest. False when the impulse responses are not in use (their loading failed
// or took too long): a render without them would be another sound.
bool OfflineRenderer::preRoll()
{
    const auto numChannels = processor.getTotalNumOutputChannels();
    const auto sampleRate = processor.getSampleRate();
    juce::AudioBuffer<float> silence (numChannels, blockSize);
    juce::MidiBuffer midi;

    const auto silentBlock = [&]
    {
        silence.clear();
        processor.processBlock (silence, midi);
    };

    if (! waitForImpulseResponses (silentBlock))
        return false;

    for (auto settleSamples = (juce::int64) (0.1 * sampleRate); settleSamples > 0; settleSamples -= blockSize)
        silentBlock();

    return true;
}

juce::String OfflineRenderer::render (juce::AudioFormatReader& reader, juce::AudioFormatWriter& writer,
                                      const std::function<void (double)>& progress, Result& result,
                                      const std::function<juce::String()>& checkInput)
{
    const auto numChannels = (int) reader.numChannels;
    const auto sampleRate = reader.sampleRate;

    processor.setPlayConfigDetails (numChannels, numChannels, sampleRate, blockSize);

    if (processor.getTotalNumInputChannels() != numChannels || processor.getTotalNumOutputChannels() != numChannels)
        return "the processor does not accept " + juce::String (numChannels) + " channels";

    processor.prepareToPlay (sampleRate, blockSize);
    result.latencySamples = processor.getLatencySamples();

    if (! preRoll())
        return "the tape models' impulse responses did not load";

    const auto inputLength = reader.lengthInSamples;
    const auto skip = compensate ? (juce::int64) result.latencySamples : 0;
    const auto total = inputLength + skip;
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        const auto n = (int) juce::jmin ((juce::int64) blockSize, total - position);
        buffer.setSize (numChannels, n, false, false, true);

        // Past the end of the input, silence flushes the latency: nothing is read there, so
        // whatever a reader would give past the real end never reaches the output.
        // Cleared first: a reader that fills less than asked leaves silence, never old samples.
        const auto numRead = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, inputLength - position);
        buffer.clear();

        if (numRead > 0 && ! reader.read (&buffer, 0, numRead, position, true, numChannels > 1))
            return "could not read the input at sample " + juce::String (position);

        if (checkInput)
            if (const auto error = checkInput(); error.isNotEmpty())
                return error;

        result.input.add (buffer, 0, numRead);

        processor.processBlock (buffer, midi);

        const auto first = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, skip - position);

        if (first < n)
        {
            result.output.add (buffer, first, n - first);

            if (! writer.writeFromAudioSampleBuffer (buffer, first, n - first))
                return "could not write the output";

            result.samplesWritten += n - first;
        }

        if (progress)
            progress ((double) (position + n) / (double) total);
    }

    return {};
}
