/*
 * Holds ten tape models and runs the one at currentIndex through a pointer table filled in the
 * constructor. When currentIndex differs from previousIndex, process() runs the new model on the
 * block and the previous one on a copy, crossfades them linearly over that block, and then settles
 * on the new one. Every block then passes a 10 Hz high-pass. prepare() readies all models and
 * drops a pending change; setOversampling() sets every model's factor and solver.
 */
#include "TapeProcessor.h"

#include <algorithm>

// Index = type + 5 × speed, as the header lists: type 2 at speed 1 is entry 7.
TapeProcessor::TapeProcessor()
    : typeProcessors { { { tapeType0, tapeSpeed0 },
                         { tapeType1, tapeSpeed0 },
                         { tapeType2, tapeSpeed0 },
                         { tapeType3, tapeSpeed0 },
                         { tapeType4, tapeSpeed0 },
                         { tapeType0, tapeSpeed1 },
                         { tapeType1, tapeSpeed1 },
                         { tapeType2, tapeSpeed1 },
                         { tapeType3, tapeSpeed1 },
                         { tapeType4, tapeSpeed1 } } }
{
    for (size_t k = 0; k < typeProcessors.size(); ++k)
        typeProcessorTable[k] = &typeProcessors[k];
}

TapeProcessor::~TapeProcessor() = default;

//==============================================================================
void TapeProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    // Every model is prepared, not only the selected one, so any index written later finds its
    // model ready.
    for (auto* model : typeProcessorTable)
        model->prepare (sampleRate, samplesPerBlock);

    // A change of model that was still pending is dropped.
    previousIndex = currentIndex;

    crossfadeBuffer.setSize (2, samplesPerBlock);

    *highPass.state = juce::dsp::IIR::ArrayCoefficients<double>::makeHighPass (sampleRate, 10.0);
    highPass.prepare ({ sampleRate, static_cast<juce::uint32> (samplesPerBlock), 2 });
}

void TapeProcessor::setOversampling (int os)
{
    for (auto* model : typeProcessorTable)
        model->setOversampling (os);

    // Each call sets every solver of every model back to NR with 4 iterations, the values
    // configureHysteresis gives them.
    for (auto* model : typeProcessorTable)
    {
        for (auto& h : model->hysteresis)
        {
            h.solver = &HysteresisProcessing::NR;
            h.numIterations = 4;
        }
    }
}

int TapeProcessor::getLatencyInSamples() const noexcept
{
    return typeProcessorTable[(size_t) currentIndex]->getLatencyInSamples();
}

bool TapeProcessor::areImpulseResponsesInUse() const noexcept
{
    return std::all_of (typeProcessorTable.begin(), typeProcessorTable.end(),
                        [] (const auto* model) { return model->isImpulseResponseInUse(); });
}

bool TapeProcessor::waitForImpulseResponses (const std::function<void()>& step, std::chrono::milliseconds timeout) const
{
    return ImpulseResponseLoader::waitUntilInUse ([this] { return areImpulseResponsesInUse(); }, step, timeout);
}

void TapeProcessor::process (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();

    if (currentIndex == previousIndex)
    {
        typeProcessorTable[(size_t) currentIndex]->process (buffer);
    }
    else
    {
        // One block of linear crossfade from the previous model to the new one. The copy reuses
        // the storage that prepare() gave crossfadeBuffer.
        crossfadeBuffer.makeCopyOf (buffer, true);

        // The copy was taken before the new model overwrites buffer, so both models see the same
        // input.
        typeProcessorTable[(size_t) currentIndex]->process (buffer);
        typeProcessorTable[(size_t) previousIndex]->process (crossfadeBuffer);

        // Both ramps step by 1/numSamples in opposite directions, so at each sample the two gains
        // add up to 1.
        buffer.applyGainRamp (0, numSamples, 0.0f, 1.0f);
        crossfadeBuffer.applyGainRamp (0, numSamples, 1.0f, 0.0f);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.addFrom (channel, 0, crossfadeBuffer, channel, 0, numSamples);

        // From the next block on only the new model runs; the previous one keeps whatever state it
        // stopped in.
        previousIndex = currentIndex;
    }

    juce::dsp::AudioBlock<float> block (buffer);
    highPass.process (juce::dsp::ProcessContextReplacing<float> (block));
}
