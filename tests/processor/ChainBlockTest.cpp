/*
 * Tests the plugin processor's whole chain one block at a time. Covered: bypass with power off,
 * the tape-model type switches, the mapping from knob values to block settings, the gain stages,
 * the needle curve and its smoothing, the meters, empty and non-finite blocks, the caller's
 * floating-point mode, and the equaliser filter designs. Each test builds a processor with the
 * chaintest helpers (makeProcessor, or prepare with "os" set first), sets parameters by ID with
 * setParameter, and drives processBlock with fillMusic content. It then reads the processor's
 * public members. The tests rely on fillMusic giving the same samples for the same start position,
 * so a signal can be rebuilt or continued across calls.
 */
#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "processor/NeedleCurve.h"

#include <cstring>
#include <limits>

using namespace chaintest;

namespace
{
using Fet = Vossik::Compressor::Fet<float>;

// Feeds numBlocks consecutive blocks, each starting where the previous one ended, so the music
// stays continuous. start lets a later call carry on, as in start 6400 after 100 blocks of 64.
// sampleRate reaches only fillMusic; the processor keeps the rate it was prepared with. On return
// buffer holds the last processed block.
void runBlocks (GuipluginAudioProcessor& p, juce::AudioBuffer<float>& buffer, int numBlocks,
                juce::int64 start = 0, double sampleRate = 48000.0)
{
    // One empty MIDI buffer serves every call.
    juce::MidiBuffer midi;

    for (int b = 0; b < numBlocks; ++b)
    {
        // With 64-sample blocks and start 0, block 3 is filled from sample 192.
        fillMusic (buffer, start + (juce::int64) b * buffer.getNumSamples(), sampleRate);
        p.processBlock (buffer, midi);
    }
}

// Compares raw bytes, so identical NaNs count as equal but 0 and -0 do not; a shape mismatch
// returns false before any data is read.
bool bitEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

//==============================================================================
TEST (ChainBlock, MainPowerOffPassesTheBlockDelayedByTheLatencyBitForBit)
{
    // Block size 1 gives 4096 one-sample blocks, 64 gives 64 blocks and 333 gives 12; the jmax
    // keeps at least 8 blocks.
    for (int channels : { 1, 2 })
    {
        for (int blockSize : { 1, 64, 333 })
        {
            SCOPED_TRACE (testing::Message() << channels << " channels, block " << blockSize);
            auto p = makeProcessor (channels, 44100.0, blockSize);
            juce::AudioBuffer<float> buffer (channels, blockSize);
            const auto numBlocks = juce::jmax (8, 4096 / blockSize);
            runBlocks (*p, buffer, numBlocks, 0, 44100.0);

            // Everything the processor was given, to find the delayed input in.
            juce::AudioBuffer<float> history (channels, (numBlocks + 4) * blockSize);
            // Rebuilds from sample 0 the exact content runBlocks fed in, so the first numBlocks ×
            // blockSize samples of history match the input. The four extra blocks are overwritten
            // below with the bypassed blocks.
            fillMusic (history, 0, 44100.0);
            // Index in history where the next bypassed block is recorded.
            auto position = numBlocks * blockSize;

            // The needle and both output meters are captured while powered; the bypassed blocks
            // must leave them bit for bit as they are.
            const auto needle = p->gainReductionValue.load();
            const auto left = p->meterLevels[2].value.load(), right = p->meterLevels[3].value.load();
            EXPECT_GT (left, 0.0f);

            setParameter (*p, "poweR power", 0.0f);
            // Counting starts after power-off; across the four blocks, including the change of os
            // from 0 to 2, exactly one report is expected.
            LatencyReports reports (*p);
            juce::MidiBuffer midi;

            for (int b = 0; b < 4; ++b)
            {
                // The change of os at block 2 can change the latency mid-stream, so the expected
                // block is rebuilt with the latency read after each block.
                setParameter (*p, "os", (float) (b / 2 * 2));   // 0, 0, 2, 2
                fillMusic (buffer, 10000 + b * blockSize, 44100.0);
                // Sample 0 of channel 0 is forced to 1.5, or to NaN in block 1, so the bypass must
                // carry even a NaN through unchanged.
                buffer.setSample (0, 0, b == 1 ? std::numeric_limits<float>::quiet_NaN() : 1.5f);

                // Recorded before processBlock, which overwrites buffer in place.
                for (int c = 0; c < channels; ++c)
                    history.copyFrom (c, position, buffer, c, 0, blockSize);

                p->processBlock (buffer, midi);

                // The block leaves as the input of getLatencySamples() samples before.
                const auto latency = p->getLatencySamples();
                juce::AudioBuffer<float> expected (channels, blockSize);

                // Each output sample is the input from latency samples earlier. With block 64,
                // position starts at 4096, so output sample i comes from history[4096 + i −
                // latency].
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        expected.setSample (c, i, history.getSample (c, position + i - latency));

                EXPECT_TRUE (bitEqual (buffer, expected)) << "block " << b << ", latency " << latency;
                position += blockSize;
            }

            // Even with the power off, the oversampling index follows the "os" parameter into the
            // processor and the first tape type processor.
            EXPECT_EQ (reports.count, 1);
            EXPECT_EQ (p->lastOversamplingIndex, 2);
            EXPECT_EQ (p->tapeProcessor.typeProcessors[0].osIndex, 2);
            EXPECT_EQ (p->gainReductionValue.load(), needle);
            EXPECT_EQ (p->meterLevels[2].value.load(), left);
            EXPECT_EQ (p->meterLevels[3].value.load(), right);
            EXPECT_FALSE (p->mainPowerOn);
        }
    }
}

// Switch states for TypeA to TypeD, the tape index forced before the block, and the index expected
// after it.
struct TypeCase
{
    bool a, b, c, d;
    int startIndex, expectedIndex;
};

TEST (ChainBlock, TypeSwitchesSelectTheTapeModelLastOnWins)
{
    auto p = makeProcessor (2, 44100.0, 32);
    setParameter (*p, "poweR power", 0.0f);   // the switches act with the power off too
    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;

    // Alone, A, B, C and D give indices 0, 5, 1 and 6. With several on, the one latest in A–D
    // order wins: A+C gives 1, B+D gives 6, all four give 6 and A+B gives 5. With none on, the
    // forced start index is kept.
    for (const auto& c : { TypeCase { true, false, false, false, 6, 0 }, TypeCase { false, true, false, false, 0, 5 },
                           TypeCase { false, false, true, false, 0, 1 }, TypeCase { false, false, false, true, 0, 6 },
                           TypeCase { true, false, true, false, 0, 1 }, TypeCase { false, true, false, true, 0, 6 },
                           TypeCase { true, true, true, true, 0, 6 }, TypeCase { true, true, false, false, 0, 5 },
                           TypeCase { false, false, false, false, 5, 5 }, TypeCase { false, false, false, false, 1, 1 } })
    {
        // Forced directly so the all-off cases show the index is left as found.
        p->tapeProcessor.currentIndex = c.startIndex;
        setParameter (*p, "TypeA power", c.a ? 1.0f : 0.0f);
        setParameter (*p, "TypeB power", c.b ? 1.0f : 0.0f);
        setParameter (*p, "TypeC power", c.c ? 1.0f : 0.0f);
        setParameter (*p, "TypeD power", c.d ? 1.0f : 0.0f);
        // Silence is enough: only the handling of the parameters is checked.
        buffer.clear();
        p->processBlock (buffer, midi);
        EXPECT_EQ (p->tapeProcessor.currentIndex, c.expectedIndex) << c.a << c.b << c.c << c.d;
    }
}

TEST (ChainBlock, ModelChosenWhilePoweredOffCrossfadesInTheFirstPoweredBlock)
{
    auto p = makeProcessor (2, 44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    // Two powered blocks make model 0 the previous index.
    runBlocks (*p, buffer, 2);
    ASSERT_EQ (p->tapeProcessor.previousIndex, 0);

    setParameter (*p, "poweR power", 0.0f);
    setParameter (*p, "TypeA power", 0.0f);
    // Moving from A to C with the power off changes only currentIndex; previousIndex moves once a
    // powered block runs.
    setParameter (*p, "TypeC power", 1.0f);
    runBlocks (*p, buffer, 1);
    EXPECT_EQ (p->tapeProcessor.currentIndex, 1);
    EXPECT_EQ (p->tapeProcessor.previousIndex, 0);   // no model ran yet

    setParameter (*p, "poweR power", 1.0f);
    runBlocks (*p, buffer, 1);
    EXPECT_EQ (p->tapeProcessor.previousIndex, 1);    // the crossfade block has run
}

//==============================================================================
struct SettingsCase
{
    const char* description;
    std::array<float, 11> knobs;   // knob1 .. knob11
    // Oversampling index passed to makeBlockSettings.
    int os;
    GuipluginAudioProcessor::BlockSettings expected;
};

TEST (ChainBlock, BlockSettingsFollowTheKnobs)
{
    using S = GuipluginAudioProcessor::BlockSettings;
    // driveCompensationDb is always set to the negated drive here, so the cases do not list it.
    const auto settings = [] (float drive, float in, float out, int ratio, int attack, int release,
                              float dry, float wet, float outDb)
    {
        S s;
        s.driveDb = drive; s.compressorInputDb = in; s.compressorOutputDb = out;
        s.ratio = ratio; s.attack = attack; s.release = release;
        s.dryGain = dry; s.wetGain = wet; s.outputDb = outDb; s.driveCompensationDb = -drive;
        return s;
    };

    //                 knob1 knob2 knob3 knob4 knob5 knob6 knob7 knob8 knob9 knob10 knob11
    const SettingsCase cases[] {
        { "defaults",   { 0, 0, 0, 20, 0, 0, 100, -10, 1, 1, 1 }, 0,
          settings (0, -5, 6, Fet::ratio2, Fet::attackInstant, Fet::release50ms, 0, 1, -0.889302f) },
        { "knob2 10 os 0", { 0, 10, 0, 20, 0, 0, 100, -10, 1, 1, 1 }, 0,
          settings (0, 5, -4, 1, 8, 6, 0, 1, -0.889302f) },
        { "knob2 10 os 2", { 0, 10, 0, 20, 0, 0, 100, -10, 1, 1, 1 }, 2,
          settings (0, 7, -6, 1, 8, 6, 0, 1, -0.889302f) },
        { "knob2 10 os 1", { 0, 10, 0, 20, 0, 0, 100, -10, 2, 2, 2 }, 1,
          settings (0, 7, -6, 2, 7, 5, 0, 1, -0.889302f) },
        { "steps 3", { 0, 0, 0, 20, 0, 0, 0, 10, 3, 3, 3 }, 3,
          settings (0, -3, 4, 3, 6, 4, 1, 0, 19.110698f) },
        { "steps 4", { 24, 0, 0, 20, 0, 0, 25, -81, 4, 4, 4 }, 0,
          settings (24, -5, 6, 5, 4, 3, 0.75f, 0.25f, -71.889302f) },
        { "steps 5", { 3, 25, 0, 20, 0, 0, 50, 0, 5, 5, 5 }, 0,
          settings (3, 20, -19, 6, 2, 2, 0.5f, 0.5f, 9.110698f) },
        { "steps 6", { 0, 0, 0, 20, 0, 0, 100, -10, 6, 6, 6 }, 0,
          settings (0, -5, 6, -1, 0, 1, 0, 1, -0.889302f) },
        { "outside the tables", { 0, 0, 0, 20, 0, 0, 100, -10, 0, 7, 0 }, 0,
          settings (0, -5, 6, -1, -1, -1, 0, 1, -0.889302f) },
    };

    // In the table, compressor input is knob2 − 5 and output is 6 − knob2 at os 0. At os 1 to 3
    // both move by 2 dB, so knob2 10 gives 7 and −6. Wet gain is knob7 / 100 and dry gain is 1
    // minus it: knob7 25 gives 0.25 and 0.75.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // outputDb in the table is knob8 + 9.110698: knob8 −10 gives −0.889302 and knob8 −81 gives
        // −71.889302.
        const auto s = GuipluginAudioProcessor::makeBlockSettings (c.knobs, c.os);
        EXPECT_EQ (s.driveDb, c.expected.driveDb);
        EXPECT_EQ (s.driveCompensationDb, c.expected.driveCompensationDb);
        EXPECT_FLOAT_EQ (s.compressorInputDb, c.expected.compressorInputDb);
        EXPECT_FLOAT_EQ (s.compressorOutputDb, c.expected.compressorOutputDb);
        // With equal values in knob9 to knob11, index 6 is outside the ratio table only, while 0
        // and 7 are outside all three; outside values give −1.
        EXPECT_EQ (s.ratio, c.expected.ratio);
        EXPECT_EQ (s.attack, c.expected.attack);
        EXPECT_EQ (s.release, c.expected.release);
        EXPECT_FLOAT_EQ (s.dryGain, c.expected.dryGain);
        EXPECT_FLOAT_EQ (s.wetGain, c.expected.wetGain);
        // A tolerance is allowed because the dB sums carry rounding near 1e-6.
        EXPECT_NEAR (s.outputDb, c.expected.outputDb, 2.0e-6f);
    }

    // knob4 sets the low-cut frequency as is; knob3, knob5 and knob6 become linear gains through
    // decibelsToGain, compared exactly.
    const auto eq = GuipluginAudioProcessor::makeBlockSettings ({ 0, 0, 6, 42.5f, -6, 10, 100, -10, 1, 1, 1 }, 0);
    EXPECT_EQ (eq.lowCutFrequency, 42.5f);
    EXPECT_EQ (eq.lowGain, juce::Decibels::decibelsToGain (6.0f));
    EXPECT_EQ (eq.midGain, juce::Decibels::decibelsToGain (-6.0f));
    EXPECT_EQ (eq.highGain, juce::Decibels::decibelsToGain (10.0f));
}

TEST (ChainBlock, GainStagesReachTheirTargets)
{
    auto p = makeProcessor (2, 48000.0, 512);
    // Drive 24 dB, so the compensation stage must reach −24 dB.
    setParameter (*p, "knob1", 24.0f);
    // knob7 25 gives dry 0.75 and wet 0.25; knob8 10 gives an output of 19.110698 dB.
    setParameter (*p, "knob7", 25.0f);
    setParameter (*p, "knob8", 10.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    // Three blocks of 512 at 48 kHz give the smoothed gains time to land on their targets.
    runBlocks (*p, buffer, 3);

    EXPECT_FLOAT_EQ (p->driveGain.getGainLinear(), juce::Decibels::decibelsToGain (24.0f));
    EXPECT_FLOAT_EQ (p->driveCompensationGain.getGainLinear(), juce::Decibels::decibelsToGain (-24.0f));
    EXPECT_FLOAT_EQ (p->dryGain.getGainLinear(), 0.75f);
    EXPECT_FLOAT_EQ (p->wetGain.getGainLinear(), 0.25f);
    EXPECT_FLOAT_EQ (p->outputGain.getGainLinear(), juce::Decibels::decibelsToGain (19.110698f));

    setParameter (*p, "knob8", -10.0f);
    runBlocks (*p, buffer, 3);
    // knob8 −10 gives −0.889302 dB, which is a linear gain of about 0.90268.
    EXPECT_NEAR (p->outputGain.getGainLinear(), 0.90268f, 1.0e-5f);
}

//==============================================================================
TEST (ChainBlock, NeedleFromGainMatchesReferenceValues)
{
    // Pairs of gain reduction in dB and expected needle position, from 0 down to −40 dB.
    const std::pair<double, float> references[] {
        { 0.0, 0.97936738f }, { -1.0, 0.85997617f }, { -3.0, 0.62424552f }, { -6.0, 0.38360021f },
        { -10.0, 0.20961887f }, { -20.0, 0.05058023f }, { -40.0, 0.00425474f }
    };

    for (const auto& [reduction, needle] : references)
    {
        // The gain carries a fixed −0.2 dB offset: a reduction of −6 dB becomes 10^(−6.2/20) ≈
        // 0.4898. The curve and the processor's own function must both hit the reference.
        const auto g = std::pow (10.0, (reduction + (-0.2)) / 20.0);
        EXPECT_NEAR (NeedleCurve::needleFromGain (g), needle, 2.0e-7f) << reduction << " dB";
        EXPECT_NEAR (GuipluginAudioProcessor::needleFromGain (g), needle, 2.0e-7f) << reduction << " dB";
    }

    EXPECT_EQ (NeedleCurve::needleFromGain (0.0), 0.000265126f);
    EXPECT_EQ (NeedleCurve::needleFromGain (1.5), 0.0f);    // polynomial below 0
    EXPECT_EQ (NeedleCurve::needleFromGain (-1.0), 1.0f);   // polynomial above 1
}

// From the far left end of the scale (needle 0), with no reduction.
TEST (ChainBlock, NeedleSmoothsPerSampleAtOneTimesAndPerBlockWhenOversampled)
{
    // Needle position at no reduction, using the same −0.2 dB offset.
    const auto rest = NeedleCurve::needleFromGain (std::pow (10.0, -0.2 / 20.0));

    {
        auto p = makeProcessor (2, 48000.0, 500);
        // Starts the needle at 0 so its approach to rest can be timed.
        p->gainReductionValue = 0.0f;
        juce::AudioBuffer<float> buffer (2, 500);
        juce::MidiBuffer midi;

        // 20 blocks of 500 at os 0 are 10000 samples. A per-sample one-pole filter with
        // coefficient 0.9999 then covers 1 − 0.9999^10000, about 63 % of the way to rest.
        for (int b = 0; b < 20; ++b)
        {
            buffer.clear();
            p->processBlock (buffer, midi);
        }

        EXPECT_NEAR (p->gainReductionValue.load() / rest, 1.0 - std::pow (0.9999, 10000.0), 1.0e-3);
    }

    for (int os : { 1, 2, 3 })
    {
        for (int blockSize : { 16, 512 })
        {
            SCOPED_TRACE (testing::Message() << "os " << os << ", block " << blockSize);
            GuipluginAudioProcessor p;
            setParameter (p, "os", (float) os);
            prepare (p, 2, 48000.0, blockSize);
            p.gainReductionValue = 0.0f;
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            auto expected = 0.0f;

            // The block's average gain is summed in float, one oversampled sample at a time.
            const auto g = std::pow (10.0, -0.2 / 20.0);
            // Oversampled sample count, for example 16 << 3 = 128 or 512 << 1 = 1024.
            const auto numUp = blockSize << os;
            auto sum = 0.0f;

            // Accumulating in float, rounding after each add, reproduces the float sum the
            // expectation uses. The target can then differ from rest by float error only, within
            // 1e-4.
            for (int j = 0; j < numUp; ++j)
                sum = (float) ((double) sum + g);

            const auto target = NeedleCurve::needleFromGain ((double) (sum / (float) numUp));
            EXPECT_NEAR (target, rest, 1.0e-4f);

            for (int b = 0; b < 5; ++b)
            {
                buffer.clear();
                p.processBlock (buffer, midi);
                // When oversampled, the needle moves once per block with weights 0.98 and 0.02
                // whatever the block size. After 5 blocks from 0 it sits at about 9.6 % of the
                // target.
                expected = 0.98f * expected + 0.02f * target;
                EXPECT_NEAR (p.gainReductionValue.load(), expected, 1.0e-6f);
            }
        }
    }
}

TEST (ChainBlock, NeedleSettlesOnTheLastReductionWithTheCompressorOff)
{
    GuipluginAudioProcessor p;
    setParameter (p, "os", 1.0f);
    // knob2 25 raises the compressor input so the compressor builds up a reduction.
    setParameter (p, "knob2", 25.0f);
    setParameter (p, "knob9", 5.0f);
    prepare (p, 2, 48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    runBlocks (p, buffer, 100);

    // With the compressor off, its reduction must stay frozen at this value through all following
    // blocks.
    setParameter (p, "ComP power", 0.0f);
    const auto reduction = p.compressor.getGainReduction();
    // 600 blocks of 64 continue the music from sample 6400, where the first 100 blocks stopped.
    // That is long enough for the needle to settle on the frozen reduction, with the −0.2 dB
    // offset.
    runBlocks (p, buffer, 600, 6400);

    EXPECT_EQ (p.compressor.getGainReduction(), reduction);
    const auto expected = NeedleCurve::needleFromGain (std::pow (10.0, ((double) reduction + (-0.2)) / 20.0));
    EXPECT_NEAR (p.gainReductionValue.load(), expected, 1.0e-4f);
}

// A new processor's needle shows no reduction (the "0" mark, frame 126 of the meter's 129) and
// stays there while nothing is reduced. The needle only shows the sound: wherever it starts,
// every output sample is the same.
TEST (ChainBlock, TheNeedleStartsAtRestAndWhereItStartsChangesNoSample)
{
    {
        auto p = makeProcessor (2, 48000.0, 512);
        EXPECT_EQ (p->gainReductionValue.load(), NeedleCurve::atNoReduction());
        EXPECT_EQ (p->gainReductionValue.load(), NeedleCurve::needleFromGain (std::pow (10.0, -0.2 / 20.0)));
        EXPECT_EQ (juce::roundToInt (129.0f * p->gainReductionValue.load()), 126);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        // 40 silent blocks must produce no reduction, so the needle stays at rest within 1e-6.
        for (int b = 0; b < 40; ++b)
        {
            buffer.clear();
            p->processBlock (buffer, midi);
        }

        EXPECT_EQ (p->compressor.getGainReduction(), 0.0f);
        EXPECT_NEAR (p->gainReductionValue.load(), NeedleCurve::atNoReduction(), 1.0e-6f);
    }

    // Two processors per os differ only in where the needle starts, at rest or at 0. Bit-equal
    // outputs show the needle value never feeds back into the audio.
    for (int os : { 0, 2 })
    {
        SCOPED_TRACE (testing::Message() << "os " << os);
        constexpr int blockSize = 256, numBlocks = 200;
        std::array<juce::AudioBuffer<float>, 2> outputs;
        std::array<float, 2> needles {};

        for (size_t k = 0; k < 2; ++k)
        {
            GuipluginAudioProcessor p;
            prepare (p, 2, 48000.0, blockSize);
            // The test requires this helper to report success before any parameter is set.
            ASSERT_TRUE (waitForImpulseResponses (p, blockSize));
            setParameter (p, "os", (float) os);
            setParameter (p, "knob2", 25.0f);   // compressor input: plenty of reduction
            // Prepared again after os and knob2 are set, so both processors start from the same
            // prepared state.
            prepare (p, 2, 48000.0, blockSize);
            p.gainReductionValue = k == 0 ? NeedleCurve::atNoReduction() : 0.0f;

            outputs[k].setSize (2, blockSize * numBlocks);
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            for (int b = 0; b < numBlocks; ++b)
            {
                fillMusic (buffer, (juce::int64) b * blockSize, 48000.0);
                p.processBlock (buffer, midi);

                for (int c = 0; c < 2; ++c)
                    outputs[k].copyFrom (c, b * blockSize, buffer, c, 0, blockSize);
            }

            needles[k] = p.gainReductionValue.load();
        }

        // Makes sure real reduction happened, with the needle more than 0.05 below rest, so the
        // comparison is not trivial.
        EXPECT_LT (needles[0], NeedleCurve::atNoReduction() - 0.05f) << "reduced";
        EXPECT_NE (needles[0], needles[1]);   // the needles did start apart
        EXPECT_TRUE (bitEqual (outputs[0], outputs[1]));
    }
}

//==============================================================================
TEST (ChainBlock, DryCopyPassesTheSameOversamplingDelayAsTheCompressedSignal)
{
    for (int os : { 1, 2, 3 })
    {
        SCOPED_TRACE (testing::Message() << "os " << os);

        // Dry only (knob7 = 0) against wet only through a compressor and equaliser that are
        // switched off: both carry the copy through an identical up- and down-sampling.
        std::unique_ptr<GuipluginAudioProcessor> dryOnly, wetOnly;

        for (auto* p : { &dryOnly, &wetOnly })
        {
            *p = std::make_unique<GuipluginAudioProcessor>();
            setParameter (**p, "os", (float) os);
            prepare (**p, 2, 44100.0, 256);
        }

        // knob7 0 gives dry gain 1 and wet gain 0, per the settings table.
        setParameter (*dryOnly, "knob7", 0.0f);
        setParameter (*wetOnly, "ComP power", 0.0f);
        setParameter (*wetOnly, "EqP power", 0.0f);

        juce::AudioBuffer<float> a (2, 256), b (2, 256);
        juce::MidiBuffer midi;
        auto equal = true;

        // Every sample of 12 blocks is compared with ==, so any difference in delay or rounding
        // fails the test.
        for (int block = 0; block < 12; ++block)
        {
            fillMusic (a, block * 256, 44100.0);
            fillMusic (b, block * 256, 44100.0);
            dryOnly->processBlock (a, midi);
            wetOnly->processBlock (b, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    equal = equal && a.getSample (c, i) == b.getSample (c, i);
        }

        EXPECT_TRUE (equal);
        // Guards against both paths being silent, which would make the equality trivial.
        EXPECT_GT (a.getMagnitude (0, 256), 0.0f);
    }
}

TEST (ChainBlock, MetersFollowTheOutputPeaks)
{
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << channels << " channels");
        auto p = makeProcessor (channels, 48000.0, 256);
        juce::AudioBuffer<float> buffer (channels, 256);
        juce::MidiBuffer midi;
        // Followers prepared at the processor's rate, so their state should match meters 2 and 3
        // exactly.
        LevelFollower left, right;
        left.prepare (48000.0f);
        right.prepare (48000.0f);

        for (int b = 0; b < 10; ++b)
        {
            fillMusic (buffer, b * 256, 48000.0);
            p->processBlock (buffer, midi);

            for (int i = 0; i < 256; ++i)
            {
                left.processSample (buffer.getSample (0, i));
                // For mono, channels − 1 is 0, so both followers read the same channel and the two
                // meters must agree.
                right.processSample (buffer.getSample (channels - 1, i));
            }

            EXPECT_EQ (p->meterLevels[2].value.load(), left.state);
            EXPECT_EQ (p->meterLevels[3].value.load(), right.state);
        }

        if (channels == 1)
        {
            EXPECT_EQ (p->meterLevels[2].value.load(), p->meterLevels[3].value.load());
        }

        // Meters 0 and 1 stay exactly 0 in this test.
        EXPECT_EQ (p->meterLevels[0].value.load(), 0.0f);
        EXPECT_EQ (p->meterLevels[1].value.load(), 0.0f);
    }
}

TEST (ChainBlock, EmptyBlockChangesNeitherNeedleNorMeters)
{
    for (int os : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (testing::Message() << "os " << os);
        GuipluginAudioProcessor p;
        setParameter (p, "os", (float) os);
        prepare (p, 2, 48000.0, 128);
        juce::AudioBuffer<float> buffer (2, 128);
        runBlocks (p, buffer, 4);

        const auto needle = p.gainReductionValue.load();
        const auto meter = p.meterLevels[2].value.load();
        // The RMS detector's write index is recorded, since an empty block still moves it.
        const auto ringPosition = p.rmsDetectors[2].getWriteIndex();

        juce::AudioBuffer<float> empty (2, 0);
        juce::MidiBuffer midi;
        // A zero-length block may not move the needle or the meter, but it advances the detector's
        // ring position by one, wrapping at the history size: N − 1 becomes 0.
        p.processBlock (empty, midi);

        EXPECT_EQ (p.gainReductionValue.load(), needle);
        EXPECT_EQ (p.meterLevels[2].value.load(), meter);
        EXPECT_EQ (p.rmsDetectors[2].getWriteIndex(), (ringPosition + 1) % p.rmsDetectors[2].getHistory().size());

        // Continuing from sample 512 after four 128-sample blocks, a full block must still give
        // finite output.
        runBlocks (p, buffer, 1, 512);
        EXPECT_TRUE (allFinite (buffer));
    }
}

TEST (ChainBlock, RestoresTheCallersFloatingPointMode)
{
    auto p = makeProcessor (2, 44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    // The caller allows denormals; processBlock must leave that setting as it found it, with the
    // power on and with it off.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
    ASSERT_FALSE (juce::FloatVectorOperations::areDenormalsDisabled());

    for (auto power : { 1.0f, 0.0f })
    {
        setParameter (*p, "poweR power", power);
        fillMusic (buffer, 0, 44100.0);
        p->processBlock (buffer, midi);
        EXPECT_FALSE (juce::FloatVectorOperations::areDenormalsDisabled());
    }
}

//==============================================================================
TEST (ChainBlock, NonFiniteInputLeavesNoLastingTrace)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() })
    {
        for (int os : { 0, 1, 2, 3 })
        {
            SCOPED_TRACE (testing::Message() << bad << ", os " << os);
            GuipluginAudioProcessor p;
            setParameter (p, "os", (float) os);
            prepare (p, 2, 44100.0, 128);
            juce::AudioBuffer<float> buffer (2, 128);
            runBlocks (p, buffer, 2, 0, 44100.0);

            juce::MidiBuffer midi;
            fillMusic (buffer, 256, 44100.0);
            // The bad value goes to channel 0 for even os and channel 1 for odd os, at sample 17.
            buffer.setSample (os % 2, 17, bad);
            p.processBlock (buffer, midi);

            // Every one of the 40 blocks that follow must be finite; a single NaN or infinity
            // fails at once.
            for (int b = 0; b < 40; ++b)
            {
                fillMusic (buffer, 384 + b * 128, 44100.0);
                p.processBlock (buffer, midi);
                ASSERT_TRUE (allFinite (buffer)) << "block " << b;
            }

            // The output must still carry signal rather than be muted, and the needle and meter
            // must be finite.
            EXPECT_GT (buffer.getMagnitude (0, 128), 0.0f);
            EXPECT_TRUE (std::isfinite (p.gainReductionValue.load()));
            EXPECT_TRUE (std::isfinite (p.meterLevels[2].value.load()));
        }
    }
}

TEST (ChainBlock, FilterDesignsEqualTheFrameworkDesigns)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    for (double fs : { 32000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        auto p = makeProcessor (2, fs, 64);
        // knob4 sets the low-cut frequency, knob3 the low gain, knob5 the mid gain and knob6 the
        // high gain.
        setParameter (*p, "knob4", 37.5f);
        setParameter (*p, "knob3", 4.0f);
        setParameter (*p, "knob5", -3.0f);
        setParameter (*p, "knob6", 7.0f);
        juce::AudioBuffer<float> buffer (2, 64);
        runBlocks (*p, buffer, 1, 0, fs);

        // Every per-channel filter must equal the reference coefficient for coefficient, and
        // channels 0 and 1 must hold separate coefficient objects.
        const auto check = [] (const auto& filters, const auto& reference)
        {
            for (const auto& filter : filters)
            {
                ASSERT_EQ (filter.coefficients->coefficients.size(), reference->coefficients.size());

                for (int i = 0; i < reference->coefficients.size(); ++i)
                    EXPECT_EQ (filter.coefficients->coefficients[i], reference->coefficients[i]);
            }

            EXPECT_NE (filters[0].coefficients.get(), filters[1].coefficients.get());
        };

        // The low cut and the low bell are designed in double precision (their poles lie close
        // to 1), the other two bells in single precision.
        using WideCoefficients = juce::dsp::IIR::Coefficients<double>;
        check (p->lowCutFilters, WideCoefficients::makeFirstOrderHighPass (fs, 37.5));
        // (In double precision the design shows the parameter's own snapped value, a hair from 4.)
        const auto lowGainDb = p->treeState->getRawParameterValue ("knob3")->load();
        // The bells sit at fixed frequencies and Q values: 65 Hz with Q 1.5, 1500 Hz with Q 0.5
        // and 15000 Hz with Q 0.2.
        check (p->lowBellFilters, WideCoefficients::makePeakFilter (fs, 65.0, 1.5, (double) juce::Decibels::decibelsToGain (lowGainDb)));
        check (p->midBellFilters, Coefficients::makePeakFilter (fs, 1500.0f, 0.5f, juce::Decibels::decibelsToGain (-3.0f)));
        check (p->highBellFilters, Coefficients::makePeakFilter (fs, 15000.0f, 0.2f, juce::Decibels::decibelsToGain (7.0f)));
    }
}

TEST (ChainBlock, HighBellBelowThirtyKilohertzSitsJustBelowHalfTheRate)
{
    // At these rates 15000 Hz lies above half the sample rate, so the high bell is designed lower.
    for (double fs : { 22050.0, 24000.0 })
    {
        for (float highGainDb : { -10.0f, 0.0f, 10.0f })
        {
            SCOPED_TRACE (testing::Message() << fs << " Hz, " << highGainDb << " dB");
            auto p = makeProcessor (2, fs, 128);
            setParameter (*p, "knob6", highGainDb);
            juce::AudioBuffer<float> buffer (2, 128);
            runBlocks (*p, buffer, 30, 0, fs);
            EXPECT_TRUE (allFinite (buffer, 100.0f));

            const auto& coefficients = *p->highBellFilters[0].coefficients;

            for (auto value : coefficients.coefficients)
                EXPECT_TRUE (std::isfinite (value));

            // Designed at 0.45 x fs: full gain there, stable poles.
            const auto gain = juce::Decibels::decibelsToGain (highGainDb);
            // At 22050 Hz the design frequency is 0.45 × 22050 = 9922.5 Hz, where the magnitude
            // must equal the set gain within 0.1 %.
            EXPECT_NEAR (coefficients.getMagnitudeForFrequency (0.45 * fs, fs), gain, 1.0e-3 * gain);

            const auto* c = coefficients.getRawCoefficients();   // b0 b1 b2 a1 a2
            // These are the standard conditions for a second-order denominator to have both poles
            // inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
            EXPECT_LT (std::abs (c[4]), 1.0f);
            EXPECT_LT (std::abs (c[3]), 1.0f + c[4]);
        }
    }
}
} // namespace
