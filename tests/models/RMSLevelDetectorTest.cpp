/*
 * Tests RMSLevelDetector's ring of squared block levels. They cover its length for a rate and
 * block size, how it stores values and wraps, blocks without samples, the channel it reads,
 * reinitialisation, an empty ring, and that addBlock does not allocate.
 */
#include "models/RMSLevelDetector.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
    // Fills channel 0 with left and, for two channels, channel 1 with right, so each block's
    // squared level is just left².
    juce::AudioBuffer<float> constantBlock (float left, float right = 0.0f, int numChannels = 1, int numSamples = 4096)
    {
        juce::AudioBuffer<float> block (numChannels, numSamples);
        block.clear();
        juce::FloatVectorOperations::fill (block.getWritePointer (0), left, numSamples);

        if (numChannels > 1)
            juce::FloatVectorOperations::fill (block.getWritePointer (1), right, numSamples);

        return block;
    }
}

TEST (RMSLevelDetector, RingHoldsTheWholeBlocksOf300Milliseconds)
{
    struct Case { float rate; float blockSize; size_t length; };
    // The ring keeps only whole blocks of 300 ms: 48000 * 0.3 / 512 = 28.1 gives 28, 44100 * 0.3 /
    // 512 = 25.8 gives 25, and 44100 * 0.3 / 16384 = 0.8 gives 0.
    const Case cases[] = { { 48000.0f, 512.0f, 28 }, { 44100.0f, 512.0f, 25 }, { 44100.0f, 4096.0f, 3 },
                           { 96000.0f, 64.0f, 450 }, { 44100.0f, 16384.0f, 0 } };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (juce::String (tc.rate) + " / " + juce::String (tc.blockSize));
        RMSLevelDetector detector;
        detector.initialize (tc.rate, tc.blockSize, 0);
        EXPECT_EQ (detector.getHistory().size(), tc.length);
        EXPECT_EQ (detector.getWriteIndex(), 0u);

        for (auto value : detector.getHistory())
            EXPECT_EQ (value, 0.0f);
    }
}

TEST (RMSLevelDetector, StoresSquaredLevelsAndWrapsAround)
{
    RMSLevelDetector detector;
    detector.initialize (44100.0f, 4096.0f, 0);
    ASSERT_EQ (detector.getHistory().size(), 3u);

    detector.addBlock (constantBlock (0.5f));
    detector.addBlock (constantBlock (-1.0f));
    detector.addBlock (constantBlock (0.25f));
    // The squares of the constant levels are 0.5² = 0.25, (−1)² = 1 and 0.25² = 0.0625. After
    // three writes the index wraps back to 0.
    EXPECT_EQ (detector.getHistory(), (std::vector<float> { 0.25f, 1.0f, 0.0625f }));
    EXPECT_EQ (detector.getWriteIndex(), 0u);

    // The fourth block overwrites the oldest entry.
    detector.addBlock (constantBlock (0.125f));
    // 0.125² = 0.015625 replaces the entry at position 0.
    EXPECT_EQ (detector.getHistory(), (std::vector<float> { 0.015625f, 1.0f, 0.0625f }));
    EXPECT_EQ (detector.getWriteIndex(), 1u);

    // A block without samples stores 0 and still advances.
    detector.addBlock (juce::AudioBuffer<float> (1, 0));
    EXPECT_EQ (detector.getHistory()[1], 0.0f);
    EXPECT_EQ (detector.getWriteIndex(), 2u);

    // Only the first channel counts.
    detector.addBlock (constantBlock (0.0f, 1.0f, 2));
    // Channel 0 is silent, so the 1.0 in channel 1 is ignored.
    EXPECT_EQ (detector.getHistory()[2], 0.0f);
    detector.addBlock (constantBlock (0.5f, 0.0f, 2));
    EXPECT_EQ (detector.getHistory()[0], 0.25f);

    // A second initialize empties the ring and starts again at position 0.
    detector.initialize (96000.0f, 64.0f, 0);
    EXPECT_EQ (detector.getHistory(), std::vector<float> (450, 0.0f));
    EXPECT_EQ (detector.getWriteIndex(), 0u);
}

TEST (RMSLevelDetector, EmptyRingStoresNothing)
{
    RMSLevelDetector detector;
    // A 16384-sample block is longer than 300 ms at 44.1 kHz, so the ring has no slots. addBlock
    // then writes nothing and the index stays 0.
    detector.initialize (44100.0f, 16384.0f, 0);
    detector.addBlock (constantBlock (1.0f));
    EXPECT_TRUE (detector.getHistory().empty());
    EXPECT_EQ (detector.getWriteIndex(), 0u);
}

TEST (RMSLevelDetector, AddBlockDoesNotAllocate)
{
    RMSLevelDetector detector;
    detector.initialize (48000.0f, 512.0f, 0);
    const auto stereo = constantBlock (0.5f, 0.25f, 2, 512);
    const juce::AudioBuffer<float> empty (1, 0);

    std::size_t allocations = 0;
    {
        ScopedAllocationCounter counter;

        for (int i = 0; i < 100; ++i)
            detector.addBlock (i % 10 == 0 ? empty : stereo);

        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0u);
    // 100 blocks into a 28-slot ring leave the index at 100 % 28 = 16.
    EXPECT_EQ (detector.getWriteIndex(), 100u % 28u);
}
