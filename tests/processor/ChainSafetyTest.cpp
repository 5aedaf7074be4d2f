/*
 * Checks that the processor stays fit for real-time use. Blocks after preparation must not
 * allocate at any oversampling or switch setting. Unprepared blocks must pass through untouched,
 * and random settings must give finite, bounded output. Non-finite raw parameter values must act
 * as the last finite value or the default, and oversized blocks must equal the same audio cut into
 * prepared-size pieces. Each test drives a GuipluginAudioProcessor through the ChainTestSupport
 * helpers, and the allocation test counts heap allocations inside a ScopedAllocationCounter scope.
 */
#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "support/AllocationCounter.h"

#include <cstring>
#include <limits>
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
        // The impulse responses are in use before the second preparation, so none of the counted
        // blocks below runs while they are still loading.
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
            // Bit s of the combination sets switch s: combination 5 (binary 101) turns on "poweR
            // power" and "EqP power" and the other five off. All 128 combinations run at each of
            // the 4 oversampling indices, so there are 512 blocks per channel count.
            for (int combination = 0; combination < (1 << 7); ++combination)
            {
                setParameter (p, "os", (float) os);

                for (int s = 0; s < 7; ++s)
                    setParameter (p, switches[s], (combination >> s) & 1 ? 1.0f : 0.0f);

                // Full and partial blocks, and an empty one now and then.
                const auto length = combination % 17 == 0 ? 0 : (combination % 3 == 0 ? 100 : 256);
                // Lengths come from the combination: multiples of 17 (0, 17, 34, 51…) give an
                // empty block, other multiples of 3 give 100, the rest give 256. The last argument
                // lets the buffer keep its storage, and the resize happens outside the counted
                // scope.
                buffer.setSize (channels, length, false, false, true);
                fillMusic (buffer, position, 48000.0);
                position += length;

                std::size_t allocations = 0;
                {
                    // Now and then the host's bypass instead of a processed block.
                    ScopedAllocationCounter counter;
                    // Combinations 4, 9, 14… go through the host bypass path, so it is counted as
                    // well.
                    if (combination % 5 == 4)
                        p.processBlockBypassed (buffer, midi);
                    else
                        p.processBlock (buffer, midi);
                    // The count is read before the counter leaves scope.
                    allocations = counter.count();
                }
                total += allocations;
            }
        }

        // A single allocation in any of the blocks fails the test for that channel count.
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

        // The processor has never been prepared, so the block must come back bit for bit
        // unchanged.
        p.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));

        // The preparation that follows works as if no block had come before it.
        prepare (p, 2, 44100.0, 64);
        // The oversampling index set before the unprepared block is the one the preparation takes
        // up.
        EXPECT_EQ (p.lastOversamplingIndex, os);
        fillMusic (buffer, 64, 44100.0);
        p.processBlock (buffer, midi);
        EXPECT_TRUE (allFinite (buffer, 100.0f));
    }
}

TEST (ChainSafety, OutputStaysFiniteAndBoundedAcrossRatesBlockSizesAndRandomSettings)
{
    // A fixed seed makes the random settings and noise the same on every run.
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

                // Every parameter gets a random normalised value, then "os" and the power switch
                // are forced so the chosen oversampling runs with the chain switched on.
                for (auto* parameter : parameters)
                    parameter->setValueNotifyingHost (unit (random));

                setParameter (p, "os", (float) os);
                setParameter (p, "poweR power", 1.0f);
                prepare (*processor, 2, fs, blockSize);

                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                // At least six blocks, else about 6000 samples: a block size of 1 gives 6000
                // blocks, and 4096 gives 6 because 6000 / 4096 is 1.
                const auto numBlocks = juce::jmax (6, 6000 / blockSize);
                auto finite = true;

                for (int b = 0; b < numBlocks && finite; ++b)
                {
                    // Variable block lengths up to the prepared size.
                    const auto length = b % 5 == 4 ? (int) (unit (random) * (float) blockSize) : blockSize;
                    // Every fifth block (b % 5 == 4) takes a random length from 0 up to the
                    // prepared size.
                    buffer.setSize (2, length, false, false, true);

                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < length; ++i)
                            buffer.setSample (c, i, noise (random));

                    p.processBlock (buffer, midi);
                    // The loop stops at the first block with a non-finite sample or one beyond the
                    // bound of 1000.
                    finite = allFinite (buffer, 1000.0f);
                }

                EXPECT_TRUE (finite);
                // The reported gain reduction must stay finite and within 0 to 1 whatever the
                // settings.
                EXPECT_TRUE (std::isfinite (p.gainReductionValue.load()));
                EXPECT_GE (p.gainReductionValue.load(), 0.0f);
                EXPECT_LE (p.gainReductionValue.load(), 1.0f);
            }
        }
    }
}

// The parameter IDs with a value inside each range other than the default, and another one.
struct ParameterSetting
{
    // The value is set first; otherValue is the alternative the later test switches to.
    const char* id;
    float value, otherValue;
};

constexpr ParameterSetting settings[] {
    { "knob1", 12.0f, 18.0f }, { "knob2", 10.0f, 14.0f }, { "knob3", 5.0f, -4.0f }, { "knob4", 40.0f, 30.0f },
    { "knob5", -3.0f, 2.0f }, { "knob6", 4.0f, -6.0f }, { "knob7", 80.0f, 60.0f }, { "knob8", -5.0f, 0.0f },
    { "knob9", 3.0f, 2.0f }, { "knob10", 2.0f, 4.0f }, { "knob11", 4.0f, 2.0f }, { "os", 1.0f, 2.0f },
    { "poweR power", 1.0f, 1.0f }, { "ComP power", 1.0f, 0.0f }, { "EqP power", 1.0f, 0.0f },
    { "TypeA power", 0.0f, 0.0f }, { "TypeB power", 0.0f, 1.0f }, { "TypeC power", 1.0f, 0.0f },
    { "TypeD power", 0.0f, 0.0f }
};

TEST (ChainSafety, NonFiniteParameterValuesCountAsTheLastFiniteValue)
{
    // Two processors get the same audio and settings; one of them sees a NaN or infinite value
    // on one parameter for a few blocks, as a host's wrapper may pass it, then a proper value
    // again. The bad value counts as the last finite one, so the two outputs stay identical
    // throughout (no filter, oversampler or model memory ever sees it).
    GuipluginAudioProcessor reference, tested;

    for (auto* p : { &reference, &tested })
    {
        for (const auto& s : settings)
            setParameter (*p, s.id, s.value);

        // Settings, preparation and the wait for impulse responses run identically on both
        // processors, so their states match before any bad value appears.
        prepare (*p, 2, 48000.0, 256);
        EXPECT_TRUE (waitForImpulseResponses (*p, 256));

        for (const auto& s : settings)
            setParameter (*p, s.id, s.value);

        prepare (*p, 2, 48000.0, 256);
    }

    juce::AudioBuffer<float> a (2, 256), b (2, 256);
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    const auto badValues = { std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };

    // Both processors get the same music and their outputs are compared with memcmp, so only
    // identical floats count as the same. The lambda returns false if any block differs or the
    // tested output leaves the finite bound.
    const auto runBlocks = [&] (int numBlocks)
    {
        auto same = true, finite = true;

        for (int block = 0; block < numBlocks; ++block)
        {
            fillMusic (a, position, 48000.0);
            fillMusic (b, position, 48000.0);
            position += 256;
            reference.processBlock (a, midi);
            tested.processBlock (b, midi);
            finite = finite && allFinite (b, 1000.0f);

            for (int c = 0; c < 2; ++c)
                same = same && std::memcmp (a.getReadPointer (c), b.getReadPointer (c), 256 * sizeof (float)) == 0;
        }

        return same && finite;
    };

    ASSERT_TRUE (runBlocks (4));
    auto round = 0;

    for (const auto& s : settings)
    {
        auto* raw = tested.treeState->getRawParameterValue (s.id);

        for (const auto bad : badValues)
        {
            SCOPED_TRACE (testing::Message() << s.id << " = " << bad);
            // Rounds alternate, so the proper value after a bad one is otherValue on even rounds
            // and value on odd ones: the change is sometimes real and sometimes a repeat. With 19
            // settings and 3 bad values, that makes 57 rounds.
            const auto proper = round++ % 2 == 0 ? s.otherValue : s.value;

            // The bad value is stored straight into the tested processor's raw atomic, past the
            // parameter's range handling, and the reference never sees it.
            raw->store (bad);
            EXPECT_TRUE (runBlocks (3));

            // The host sets a proper value again.
            setParameter (reference, s.id, proper);
            setParameter (tested, s.id, proper);
            EXPECT_TRUE (runBlocks (3));
        }
    }
}

TEST (ChainSafety, BeforeAnyFiniteValueANonFiniteParameterCountsAsItsDefault)
{
    GuipluginAudioProcessor defaults, tested;

    // Every raw value is NaN before any finite value has been stored.
    for (auto* raw : tested.rawParameterValues)
        raw->store (std::numeric_limits<float>::quiet_NaN());

    prepare (tested, 2, 48000.0, 64);

    for (int i = 0; i < GuipluginAudioProcessor::numRawParameters; ++i)
    {
        const auto index = (GuipluginAudioProcessor::RawParameter) i;
        // The untouched processor's raw values serve as the defaults that loadParameter must
        // return for the tested one.
        EXPECT_EQ (tested.loadParameter (index), defaults.rawParameterValues[(size_t) i]->load()) << i;
    }
}

TEST (ChainSafety, BlocksLongerThanPreparedEqualTheSameAudioInPreparedBlocks)
{
    for (int os = 0; os < 4; ++os)
    {
        SCOPED_TRACE (testing::Message() << "os " << os);
        GuipluginAudioProcessor inPieces, inBlocks;

        for (auto* p : { &inPieces, &inBlocks })
        {
            setParameter (*p, "knob1", 12.0f);
            prepare (*p, 2, 48000.0, 64);
            EXPECT_TRUE (waitForImpulseResponses (*p, 64));
            setParameter (*p, "os", (float) os);
            prepare (*p, 2, 48000.0, 64);
        }

        juce::MidiBuffer midi;
        juce::int64 position = 0;
        auto same = true;

        for (int length : { 1024, 4096, 1024 })
        {
            juce::AudioBuffer<float> whole (2, length), pieces (2, length);
            fillMusic (whole, position, 48000.0);
            pieces.makeCopyOf (whole);
            position += length;

            // One call with 1024 or 4096 samples, far beyond the 64 the processor was prepared
            // for.
            inPieces.processBlock (whole, midi);

            for (int start = 0; start < length; start += 64)
            {
                // The buffer refers to 64 samples of pieces at the given offset without copying,
                // so each call processes pieces in place.
                juce::AudioBuffer<float> block (pieces.getArrayOfWritePointers(), 2, start, 64);
                inBlocks.processBlock (block, midi);
            }

            for (int c = 0; c < 2; ++c)
                same = same && std::memcmp (whole.getReadPointer (c), pieces.getReadPointer (c), (size_t) length * sizeof (float)) == 0;

            EXPECT_TRUE (allFinite (whole, 1000.0f));
        }

        EXPECT_TRUE (same);
    }
}
} // namespace
