#pragma once

#include "processor/PluginProcessor.h"

#include <functional>

/** Runs a prepared GuipluginAudioProcessor over an audio file the way a host does (blocks of a
    fixed size, the last one shorter) and writes the result, optionally without the reported
    latency. Runs on the renderer's main thread. */
class OfflineRenderer
{
public:
    struct Levels
    {
        float peak = 0.0f;
        double sumOfSquares = 0.0;
        juce::int64 count = 0;

        void add (const juce::AudioBuffer<float>& buffer, int start, int numSamples);
        double rms() const  { return count > 0 ? std::sqrt (sumOfSquares / (double) count) : 0.0; }
    };

    struct Result
    {
        int latencySamples = 0;
        Levels input, output;
        juce::int64 samplesWritten = 0;
    };

    /** Waits until the tape models use their impulse responses, calling step (a silent block)
        between its checks; false when they do not. */
    using ImpulseResponseWait = std::function<bool (const std::function<void()>& step)>;

    /** Waits with the tape processor's own wait, at most 30 s, unless another is given. */
    OfflineRenderer (GuipluginAudioProcessor& processorToUse, int blockSizeToUse, bool compensateLatency,
                     ImpulseResponseWait waitToUse = {});

    /** Prepares the processor for the reader's rate and channels (1 or 2), waits until the
        tape models use their impulse responses, renders and writes. After each read,
        checkInput (if given) may stop the render with an error (an input that changed).
        Returns an empty string or a one-line error; a render whose impulse responses did not
        load writes nothing. */
    juce::String render (juce::AudioFormatReader& reader, juce::AudioFormatWriter& writer,
                         const std::function<void (double)>& progress, Result& result,
                         const std::function<juce::String()>& checkInput = {});

private:
    bool preRoll();

    GuipluginAudioProcessor& processor;
    int blockSize;
    bool compensate;
    ImpulseResponseWait waitForImpulseResponses;
};
