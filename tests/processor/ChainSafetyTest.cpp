#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "support/AllocationCounter.h"

#include <random>

using namespace chaintest;

namespace
{
TEST (ChainSafety, NoAllocationFromTheFirstBlockAtEveryOversamplingAndSwitchSetting)
{
    for (int channels : { 2, 1 })
    {
        SCOPED_TRACE (testing::Message() << channels << " channels");
        GuipluginAudioProcessor p;
        prepare (p, channels, 48000.0, 256);
        EXPECT_TRUE (waitForImpulseResponses (p, 256));

        // A new preparation: the first block after it must not allocate either.
        prepare (p, channels, 48000.0, 256);
        juce::AudioBuffer<float> buffer (channels, 256);
        juce::MidiBuffer midi;
        static constexpr const char* switches[] { "poweR power", "ComP power", "EqP power",
                                                  "TypeA power", "TypeB power", "TypeC power", "TypeD power" };
        std::size_t total = 0;
        juce::int64 position = 0;

        for (int os = 0; os < 4; ++os)
        {
            for (int combination = 0; combination < (1 << 7); ++combination)
            {
                setParameter (p, "os", (float) os);

                for (int s = 0; s < 7; ++s)
                    setParameter (p, switches[s], (combination >> s) & 1 ? 1.0f : 0.0f);

                // Full and partial blocks, and an empty one now and then.
                const auto length = combination % 17 == 0 ? 0 : (combination % 3 == 0 ? 100 : 256);
                buffer.setSize (channels, length, false, false, true);
                fillMusic (buffer, position, 48000.0);
                position += length;

                std::size_t allocations = 0;
                {
                    ScopedAllocationCounter counter;
                    p.processBlock (buffer, midi);
                    allocations = counter.count();
                }
                total += allocations;
            }
        }

        EXPECT_EQ (total, 0u);
    }
}

TEST (ChainSafety, BlocksBeforePreparationPassUntouchedAtEveryOversampling)
{
    for (int os = 0; os < 4; ++os)
    {
        SCOPED_TRACE (testing::Message() << "os " << os);
        GuipluginAudioProcessor p;
        setParameter (p, "os", (float) os);

        juce::AudioBuffer<float> buffer (2, 64), original (2, 64);
        juce::MidiBuffer midi;
        fillMusic (buffer, 0, 44100.0);
        original.makeCopyOf (buffer);

        p.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));

        // The preparation that follows works as if no block had come before it.
        prepare (p, 2, 44100.0, 64);
        EXPECT_EQ (p.lastOversamplingIndex, os);
        fillMusic (buffer, 64, 44100.0);
        p.processBlock (buffer, midi);
        EXPECT_TRUE (allFinite (buffer, 100.0f));
    }
}

TEST (ChainSafety, OutputStaysFiniteAndBoundedAcrossRatesBlockSizesAndRandomSettings)
{
    std::mt19937 random (20240611);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::normal_distribution<float> noise (0.0f, 0.25f);

    GuipluginAudioProcessor p;
    auto* processor = &p;
    const auto parameters = p.getParameters();

    for (double fs : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (int blockSize : { 1, 7, 64, 512, 4096 })
        {
            for (int os = 0; os < 4; ++os)
            {
                SCOPED_TRACE (testing::Message() << fs << " Hz, block " << blockSize << ", os " << os);

                for (auto* parameter : parameters)
                    parameter->setValueNotifyingHost (unit (random));

                setParameter (p, "os", (float) os);
                setParameter (p, "poweR power", 1.0f);
                prepare (*processor, 2, fs, blockSize);

                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                const auto numBlocks = juce::jmax (6, 6000 / blockSize);
                auto finite = true;

                for (int b = 0; b < numBlocks && finite; ++b)
                {
                    // Variable block lengths up to the prepared size.
                    const auto length = b % 5 == 4 ? (int) (unit (random) * (float) blockSize) : blockSize;
                    buffer.setSize (2, length, false, false, true);

                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < length; ++i)
                            buffer.setSample (c, i, noise (random));

                    p.processBlock (buffer, midi);
                    finite = allFinite (buffer, 1000.0f);
                }

                EXPECT_TRUE (finite);
                EXPECT_TRUE (std::isfinite (p.gainReductionValue.load()));
                EXPECT_GE (p.gainReductionValue.load(), 0.0f);
                EXPECT_LE (p.gainReductionValue.load(), 1.0f);
            }
        }
    }
}
} // namespace
