#pragma once

#include "models/TapeTypeProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tapetest
{
    /** A block of sines: channel c has frequency freq * (c + 1) and amplitude amp / (c + 1),
        continuing from sample index start. */
    inline juce::AudioBuffer<float> sineBlock (int numChannels, int numSamples, double rate,
                                               double freq = 220.0, float amp = 0.5f, int start = 0)
    {
        juce::AudioBuffer<float> block (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                block.setSample (c, i, amp / (float) (c + 1)
                                       * (float) std::sin (juce::MathConstants<double>::twoPi * freq * (c + 1) * (start + i) / rate));

        return block;
    }

    /** Prepares a model and waits, bounded, until the convolution has taken over its impulse
        response (or, for a model without one, its unit impulse). */
    inline bool prepareWithImpulseResponse (TapeTypeProcessor& model, double rate, int blockSize)
    {
        const auto prepare = [&] { model.prepare (rate, blockSize); };
        prepare();
        return ImpulseResponseLoader::waitUntilInUse ([&model] { return model.isImpulseResponseInUse(); }, prepare);
    }

    inline bool isSilent (const juce::AudioBuffer<float>& block)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                if (block.getSample (c, i) != 0.0f)
                    return false;

        return true;
    }

    inline bool allFinite (const juce::AudioBuffer<float>& block)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                if (! std::isfinite (block.getSample (c, i)))
                    return false;

        return true;
    }

    inline bool sameChannel (const juce::AudioBuffer<float>& a, int ca, const juce::AudioBuffer<float>& b, int cb)
    {
        return a.getNumSamples() == b.getNumSamples()
            && std::equal (a.getReadPointer (ca), a.getReadPointer (ca) + a.getNumSamples(), b.getReadPointer (cb));
    }

    inline void expectSameBlocks (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        ASSERT_EQ (a.getNumChannels(), b.getNumChannels());

        for (int c = 0; c < a.getNumChannels(); ++c)
            EXPECT_TRUE (sameChannel (a, c, b, c)) << "channel " << c;
    }

    /** Selects an oversampler, then prepares with the impulse response in place. */
    inline bool prepareAt (TapeTypeProcessor& model, int os, double rate, int blockSize)
    {
        model.setOversampling (os);
        return prepareWithImpulseResponse (model, rate, blockSize);
    }

    /** The index table of the tape stage: (type, speed) of model k. */
    inline TapeType typeOf (int k)    { return static_cast<TapeType> (k % 5); }
    inline TapeSpeed speedOf (int k)  { return static_cast<TapeSpeed> (k / 5); }
}
