#pragma once

#include "processor/PluginProcessor.h"

#include <chrono>
#include <cmath>
#include <memory>

/** Helpers of the signal chain tests: a processor prepared the way a host prepares it, parameter
    changes by ID in the parameter's own units, test signals, and a bounded wait for the tape
    models' impulse responses. */
namespace chaintest
{
inline void setParameter (GuipluginAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.treeState->getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline std::unique_ptr<GuipluginAudioProcessor> makeProcessor (int numChannels, double sampleRate, int blockSize)
{
    auto p = std::make_unique<GuipluginAudioProcessor>();
    p->setPlayConfigDetails (numChannels, numChannels, sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}

inline void prepare (GuipluginAudioProcessor& p, int numChannels, double sampleRate, int blockSize)
{
    p.setPlayConfigDetails (numChannels, numChannels, sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
}

/** A music-like test signal: a few partials with a slow swell and decaying bursts. */
inline float musicSample (int channel, juce::int64 index, double sampleRate)
{
    const auto t = (double) index / sampleRate;
    const auto swell = 0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.7 * t);
    const auto tone = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t + channel)
                    + 0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t)
                    + 0.05 * std::sin (2.0 * juce::MathConstants<double>::pi * 3520.0 * t * (1.0 + 0.1 * channel));
    const auto beat = std::fmod (t, 0.25);
    const auto burst = std::exp (-beat * 40.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * beat);
    return (float) (swell * tone + 0.5 * burst);
}

inline void fillMusic (juce::AudioBuffer<float>& buffer, juce::int64 start, double sampleRate)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, musicSample (c, start + i, sampleRate));
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer, float bound = 1.0e30f)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)) || std::abs (buffer.getSample (c, i)) > bound)
                return false;

    return true;
}

/** Runs silent blocks through the processor with each of the four selectable tape models until
    every one of them uses its impulse response; gives up after about 20 seconds. */
inline bool waitForImpulseResponses (GuipluginAudioProcessor& p, int blockSize)
{
    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    static constexpr const char* switches[] { "TypeA power", "TypeB power", "TypeC power", "TypeD power" };
    static constexpr int indices[] { 0, 5, 1, 6 };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    auto ready = true;

    for (int m = 0; m < 4; ++m)
    {
        for (int s = 0; s < 4; ++s)
            setParameter (p, switches[s], s == m ? 1.0f : 0.0f);

        const auto& model = *p.tapeProcessor.typeProcessorTable[(size_t) indices[m]];
        const auto silentBlock = [&]
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        };

        silentBlock();
        const auto timeLeft = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        ready = ImpulseResponseLoader::waitUntilInUse ([&model] { return model.isImpulseResponseInUse(); },
                                                       silentBlock, timeLeft) && ready;
    }

    // Let the convolution's fade from its empty engine to the response end.
    for (int b = 0; b < 64; ++b)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }

    for (int s = 0; s < 4; ++s)
        setParameter (p, switches[s], s == 0 ? 1.0f : 0.0f);

    buffer.clear();
    p.processBlock (buffer, midi);
    return ready;
}

/** Counts latency changes that the processor reports to its listeners. */
struct LatencyReports : juce::AudioProcessorListener
{
    explicit LatencyReports (GuipluginAudioProcessor& p) : processor (p)  { processor.addListener (this); }
    ~LatencyReports() override                                             { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor* source, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
        {
            ++count;
            last = source->getLatencySamples();
        }
    }

    GuipluginAudioProcessor& processor;
    int count = 0, last = -1;
};
} // namespace chaintest
