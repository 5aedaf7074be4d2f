#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The renderer's built-in demonstration: a few seconds of stereo material that shows the tape
    colour and the compressor at work (drum-like bursts over a bass line, then a sine sweep).

    Made on the renderer's main thread before rendering; deterministic. */
class DemoSignal
{
public:
    static constexpr double lengthSeconds = 8.0;

    static juce::AudioBuffer<float> make (double sampleRate);
};
