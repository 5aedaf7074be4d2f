/*
 * Checks that SteadyInputConvolution, which drives a juce::dsp::Convolution and skips blocks of
 * held input, changes no output bit. The first test loads one embedded response into two
 * convolutions that share a loader queue. It runs one through steady.process and the other
 * directly on the same generated input, in blocks of uneven length. It requires equal bits in
 * every block and more than a quarter of the blocks skipped. The second test requires no skipping
 * while no response is loaded, even over 400 blocks of silence.
 */
#include "models/SteadyInputConvolution.h"
#include "models/ImpulseResponseLoader.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    // Each case gives the response data and its size, the stereo flag for the loader, how many
    // buffer channels to run, the rate and the largest block.
    struct Case
    {
        const char* name;
        const char* response;
        int responseSize;
        juce::dsp::Convolution::Stereo stereo;
        int numChannels;
        double rate;
        int maxBlockSize;
    };

    /** Music, then a held value per channel, music again, silence, and music: the input of a
        tape model's convolution after and between passages. */
    float inputSample (int channel, int64_t index, double rate)
    {
        // The music is a sine at 220 Hz times (channel + 1), decaying as e^(-5 t) and restarting
        // every 0.3 s.
        const auto seconds = (double) index / rate;
        const auto music = (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * (channel + 1) * seconds)
                                    * std::exp (-std::fmod (seconds, 0.3) * 5.0));

        // From 0.4 s to 2.4 s each channel holds a constant and from 2.7 s to 4.7 s the input is
        // zero; the music after each stretch checks the state the convolution resumes from.
        if (seconds < 0.4)   return music;
        if (seconds < 2.4)   return channel == 0 ? 0.00075663f : -0.0011986f;
        if (seconds < 2.7)   return music;
        if (seconds < 4.7)   return 0.0f;
        return music;
    }

    // Only the first numSamples are compared, since the buffers are maxBlockSize long but a block
    // may be shorter.
    bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int numSamples)
    {
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) numSamples) != 0)
                return false;

        return true;
    }
}

// The skipping convolution gives every output bit of the plain one, over held values and silence
// that it skips and the music that follows them, at partitions above and at 128 samples, with
// block lengths that do not fill partitions evenly.
TEST (SteadyInputConvolution, SkipsHeldInputWithTheSameOutputBits)
{
    using Stereo = juce::dsp::Convolution::Stereo;

    const Case cases[] {
        { "stereo response, 512 blocks", BinaryData::irType0Speed0_wav, BinaryData::irType0Speed0_wavSize, Stereo::yes, 2, 48000.0, 512 },
        { "stereo response, 96 kHz, 300 blocks", BinaryData::irType1Speed1_wav, BinaryData::irType1Speed1_wavSize, Stereo::yes, 2, 96000.0, 300 },
        { "one-channel response, 64 blocks", BinaryData::irType1Speed0_wav, BinaryData::irType1Speed0_wavSize, Stereo::yes, 1, 44100.0, 64 },
        { "mono, 100 blocks", BinaryData::irType0Speed1_wav, BinaryData::irType0Speed1_wavSize, Stereo::no, 1, 48000.0, 100 },
    };

    // The same loader supplies the queue and loads the response for both convolutions.
    juce::SharedResourcePointer<ImpulseResponseLoader> loader;

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);

        juce::dsp::Convolution skipping { juce::dsp::Convolution::Latency { 128 }, loader->getQueue() };
        juce::dsp::Convolution plain { juce::dsp::Convolution::Latency { 128 }, loader->getQueue() };

        for (auto* convolution : { &skipping, &plain })
        {
            loader->load (*convolution, tc.response, (size_t) tc.responseSize, tc.stereo);
            convolution->prepare ({ tc.rate, (juce::uint32) tc.maxBlockSize, 2 });
            // A response longer than one sample confirms the loaded response is in place before
            // any output is compared.
            ASSERT_GT (convolution->getCurrentIRSize(), 1);
        }

        SteadyInputConvolution steady;
        steady.prepare (skipping, tc.rate, tc.maxBlockSize);

        juce::AudioBuffer<float> a (tc.numChannels, tc.maxBlockSize), b (tc.numChannels, tc.maxBlockSize);
        const auto total = (int64_t) (5.0 * tc.rate);
        // For 512 the cycle is 512, 512, 170, 1 and 505 samples, so block edges drift against the
        // 128-sample partitions.
        const int lengths[] { tc.maxBlockSize, tc.maxBlockSize, tc.maxBlockSize / 3, 1, tc.maxBlockSize - 7 };
        int64_t position = 0;
        int blocks = 0, mismatches = 0;

        while (position < total)
        {
            // The last block is cut to what remains of the 5 seconds.
            const auto n = (int) juce::jmin ((int64_t) lengths[blocks % 5], total - position);

            for (int c = 0; c < tc.numChannels; ++c)
                for (int i = 0; i < n; ++i)
                    a.setSample (c, i, inputSample (c, position + i, tc.rate));

            // b starts as a copy of a, so both convolutions get the same input; passing true
            // reuses b's storage.
            b.makeCopyOf (a, true);
            juce::dsp::AudioBlock<float> blockA (a), blockB (b);
            auto subA = blockA.getSubBlock (0, (size_t) n);
            auto subB = blockB.getSubBlock (0, (size_t) n);

            steady.process (skipping, subA, true);
            plain.process (juce::dsp::ProcessContextReplacing<float> (subB));

            if (! sameBits (a, b, n))
                ++mismatches;

            position += n;
            ++blocks;
        }

        EXPECT_EQ (mismatches, 0);
        // The held and silent stretches cover 4 of the 5 seconds; the test asks only that more
        // than a quarter of the blocks were skipped.
        EXPECT_GT (steady.getSkippedBlocks(), blocks / 4);
    }
}

// Until the convolution runs with its final response nothing is skipped.
TEST (SteadyInputConvolution, SkipsNothingBeforeTheResponseIsInUse)
{
    // Nothing is loaded into this convolution, so its response is never the final one.
    juce::dsp::Convolution convolution { juce::dsp::Convolution::Latency { 128 } };
    convolution.prepare ({ 48000.0, 512, 2 });

    SteadyInputConvolution steady;
    steady.prepare (convolution, 48000.0, 512);

    juce::AudioBuffer<float> silence (2, 512);

    for (int b = 0; b < 400; ++b)
    {
        silence.clear();
        juce::dsp::AudioBlock<float> block (silence);
        steady.process (convolution, block, false);
    }

    // 400 blocks of 512 samples at 48 kHz is over 4 seconds of silence, and still nothing is
    // skipped.
    EXPECT_EQ (steady.getSkippedBlocks(), 0);
}
