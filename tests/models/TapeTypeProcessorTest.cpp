/*
 * Tests TapeTypeProcessor, a tape model with per-channel hysteresis solvers, a set of
 * oversamplers, a convolution with an installed impulse response, a low shelf and input and output
 * gains. It reads the model's public fields directly and drives it through prepare,
 * setOversampling and process. A table of type and speed settings gives the expected shape, gains
 * and response size for each setting. The processing tests feed sine blocks, silence, non-finite
 * and huge samples. They compare the output with twin instances built and prepared the same way,
 * so any difference comes from the one input or setting that was changed.
 */
#include "TapeTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace tapetest;

namespace
{
    // Used as the prepare rate for the processing tests, and for the table row that has no file
    // rate of its own.
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 512;

    // Each row holds the expected solver shape (Ms, a, c), the gains, the response length in
    // frames at fileRate, and whether the right output stays equal to the left. A fileRate of 0
    // marks a row with no rate of its own.
    struct ModelRow { TapeType type; TapeSpeed speed; double Ms, a, c; float inputGain, outputGain; int frames; double fileRate; bool identicalChannels; };

    // The last row casts 5, which is past the named types; it is expected to give Ms 1.25, unity
    // gains and a one-frame response with identical channels.
    const ModelRow modelRows[] =
    {
        { tapeType0, tapeSpeed0, 0.95, 0.192698, 0.581608, 0.3f,  8.3f,   5836,  44100.0, false },
        { tapeType0, tapeSpeed1, 0.95, 0.192698, 0.581608, 0.3f,  3.7f,   3620,  44100.0, true  },
        { tapeType1, tapeSpeed0, 1.1,  0.223124, 0.537723, 0.3f,  4.8f,   1024,  96000.0, true  },
        { tapeType1, tapeSpeed1, 1.1,  0.223124, 0.938683, 0.3f,  9.5f,   7588,  44100.0, false },
        { tapeType2, tapeSpeed0, 1.1,  0.228690, 0.537723, 0.5f,  1.2f,   47060, 96000.0, false },
        { tapeType2, tapeSpeed1, 0.95, 0.137482, 0.938683, 0.18f, 1.5f,   48828, 96000.0, false },
        { tapeType3, tapeSpeed0, 0.95, 0.192698, 0.581608, 0.18f, 1.2f,   33012, 96000.0, false },
        { tapeType3, tapeSpeed1, 0.95, 0.137482, 0.938683, 0.18f, 1.3f,   31160, 96000.0, false },
        { tapeType4, tapeSpeed0, 0.95, 0.192698, 0.938683, 0.18f, 7.148f, 22200, 44100.0, false },
        { tapeType4, tapeSpeed1, 0.95, 0.137482, 0.938683, 0.18f, 6.1f,   19081, 44100.0, false },
        { static_cast<TapeType> (5), tapeSpeed0, 1.25, 0.415282, 0.697107, 1.0f, 1.0f, 1, 0.0, true },
    };

    // Labels the SCOPED_TRACE output; for the last row this gives "model (5, 0)".
    std::string nameOf (const ModelRow& row)
    {
        return "model (" + std::to_string ((int) row.type) + ", " + std::to_string ((int) row.speed) + ")";
    }
}

TEST (TapeTypeProcessor, ModelTableGivesShapeGainsAndResponse)
{
    for (const auto& row : modelRows)
    {
        SCOPED_TRACE (nameOf (row));
        // Only the constructor has run here, so the checks below cover the state the model has
        // before any prepare.
        TapeTypeProcessor model (row.type, row.speed);

        for (const auto& h : model.hysteresis)
        {
            EXPECT_NEAR (h.Ms, row.Ms, 1.0e-6);
            EXPECT_NEAR (h.a, row.a, 1.0e-6);
            EXPECT_NEAR (h.c, row.c, 1.0e-6);
            EXPECT_EQ (h.alpha, 0.0016);
            EXPECT_EQ (h.k, 0.47875);
            EXPECT_EQ (h.numIterations, 4);
            // The solver is a pointer to member function, so the test compares it by identity with
            // the Newton-Raphson member.
            EXPECT_TRUE (h.solver == &HysteresisProcessing::NR);
            EXPECT_EQ (h.prevM, 0.0);
        }

        EXPECT_EQ (model.inputGain, row.inputGain);
        EXPECT_EQ (model.outputGain, row.outputGain);
        EXPECT_EQ (model.lowShelfFrequency, 25.0f);
        EXPECT_EQ (model.lowShelfGain, 0.063095726f);
        EXPECT_EQ (model.convolutionLatency, 128);
        // The field already reads 128, but the convolution engine reports no latency until it is
        // prepared.
        EXPECT_EQ (model.convolution.getLatency(), 0);

        // At the file's own rate the response is installed unresampled: all its frames.
        const auto rate = row.fileRate > 0.0 ? row.fileRate : hostRate;
        // An ASSERT inside the loop leaves the whole test, so the rows after a failing one are not
        // checked.
        ASSERT_TRUE (prepareWithImpulseResponse (model, rate, blockSize));
        EXPECT_EQ (model.convolution.getCurrentIRSize(), row.frames);
    }

    // The shape values are single-precision constants, widened before the double-precision
    // formulas: the parameters carry the float rounding of 0.7, 1.15 and 0.1.
    const TapeTypeProcessor model (tapeType2, tapeSpeed1);
    // For example, 0.7f widens to slightly more than 0.7, so Ms comes out as about 0.5 + 1.5 * 0.3
    // = 0.95, the value the table row holds.
    const auto Ms = 0.5 + 1.5 * (1.0 - static_cast<double> (0.7f));

    for (const auto& h : model.hysteresis)
    {
        EXPECT_EQ (h.Ms, Ms);
        // a = 0.95 / (0.01 + 6.9) ≈ 0.137482, which matches the tapeType2, tapeSpeed1 row to 1e-6.
        EXPECT_EQ (h.a, Ms / (0.01 + 6.0 * static_cast<double> (1.15f)));
        // c = sqrt (0.9) - 0.01 ≈ 0.938683. Exact equality here holds only if the model widens the
        // same float constants.
        EXPECT_EQ (h.c, std::sqrt (1.0 - static_cast<double> (0.1f)) - 0.01);
    }
}

TEST (TapeTypeProcessor, OversamplersAndLatency)
{
    TapeTypeProcessor model (tapeType1, tapeSpeed1);

    // Oversampler k multiplies the rate by 2^k: index 0 gives 1, index 3 gives 8.
    for (size_t k = 0; k < model.oversamplers.size(); ++k)
        EXPECT_EQ (model.oversamplers[k]->getOversamplingFactor(), size_t (1) << k);

    struct Case { int blockSize; int convolutionLatency; };

    // The expected convolution latency is the block size rounded up to a power of two, never below
    // 128: 64 and 128 give 128, 200 gives 256 and 512 stays 512.
    for (const auto& tc : { Case { 512, 512 }, Case { 64, 128 }, Case { 128, 128 }, Case { 200, 256 } })
    {
        SCOPED_TRACE (tc.blockSize);
        ASSERT_TRUE (prepareWithImpulseResponse (model, hostRate, tc.blockSize));
        EXPECT_EQ (model.convolution.getLatency(), tc.convolutionLatency);
        EXPECT_EQ (model.oversamplers[0]->getLatencyInSamples(), 0.0f);

        for (size_t k = 1; k < model.oversamplers.size(); ++k)
        {
            const auto latency = model.oversamplers[k]->getLatencyInSamples();
            EXPECT_GT (latency, 0.0f);
            // Latencies must be whole samples, so a value with any fraction fails this check.
            EXPECT_EQ (latency, std::floor (latency));
        }
    }

    // Index 0 passes a block through unchanged.
    auto input = sineBlock (2, 200, hostRate);
    // The AudioBlock wraps the buffer's channels. The length of 200 is deliberately not a power of
    // two.
    juce::dsp::AudioBlock<float> block (input);
    auto up = model.oversamplers[0]->processSamplesUp (block);
    // At factor 1 the upsampled block keeps its length, so it can be compared with the input
    // sample by sample.
    ASSERT_EQ (up.getNumSamples(), 200u);

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 200; ++i)
            ASSERT_EQ (up.getSample ((int) c, (int) i), input.getSample ((int) c, (int) i));
}

TEST (TapeTypeProcessor, SetOversamplingChangesFactorAndPeriodsOnlyOnANewIndex)
{
    TapeTypeProcessor model (tapeType2, tapeSpeed0);
    // With no oversampling set, prepare uses index 0, so each solver's period is one host sample.
    model.prepare (44100.0, blockSize);
    EXPECT_EQ (model.osFactor, 1);
    EXPECT_EQ (model.hysteresis[0].samplePeriod, 1.0 / 44100.0);

    // Setting the index the model already has must leave the factor and periods as they are.
    model.setOversampling (0);
    EXPECT_EQ (model.osFactor, 1);
    EXPECT_EQ (model.prevOsIndex, 0);
    EXPECT_EQ (model.hysteresis[1].samplePeriod, 1.0 / 44100.0);

    struct Case { int os; int factor; };

    // The cases jump both up and down, so each switch must recompute from the new index and not
    // depend on the one before.
    for (const auto& tc : { Case { 3, 8 }, Case { 1, 2 }, Case { 2, 4 }, Case { 4, 16 }, Case { 0, 1 } })
    {
        SCOPED_TRACE (tc.os);
        model.setOversampling (tc.os);
        EXPECT_EQ (model.osIndex, tc.os);
        EXPECT_EQ (model.prevOsIndex, tc.os);
        EXPECT_EQ (model.osFactor, tc.factor);

        for (const auto& h : model.hysteresis)
        {
            // The expected period comes from the float product factor * 44100 widened to double.
            // For example, 8 * 44100 = 352800 exactly, so the period is 1/352800.
            EXPECT_EQ (h.samplePeriod, 1.0 / (double) ((float) tc.factor * 44100.0f));
            // The step gain follows the period, divided by 1.9.
            EXPECT_EQ (h.stepGain, h.samplePeriod / 1.9);
        }
    }

    // The same index again leaves the periods alone, even if someone changed them.
    model.hysteresis[0].setSampleRate (1000.0);
    model.setOversampling (0);
    EXPECT_EQ (model.hysteresis[0].samplePeriod, 1.0 / 1000.0);

    // prepare keeps the index and derives factor and rate from it.
    model.setOversampling (3);
    // prepare keeps index 3 from the earlier setOversampling call, so each solver runs at 8 *
    // 96000 Hz.
    model.prepare (96000.0, blockSize);
    EXPECT_EQ (model.osIndex, 3);
    EXPECT_EQ (model.osFactor, 8);
    EXPECT_EQ (model.hysteresis[1].samplePeriod, 1.0 / (8.0 * 96000.0));
}

TEST (TapeTypeProcessor, NextBlockUsesTheNewOversampler)
{
    for (int os = 1; os <= 3; ++os)
    {
        SCOPED_TRACE (os);
        // switched changes its index after prepare, fromStart is prepared at that index from the
        // start, and unswitched stays at index 0 as the reference.
        TapeTypeProcessor switched (tapeType0, tapeSpeed0), fromStart (tapeType0, tapeSpeed0), unswitched (tapeType0, tapeSpeed0);
        ASSERT_TRUE (prepareWithImpulseResponse (switched, hostRate, blockSize));
        ASSERT_TRUE (prepareWithImpulseResponse (unswitched, hostRate, blockSize));
        ASSERT_TRUE (prepareAt (fromStart, os, hostRate, blockSize));

        switched.setOversampling (os);
        unswitched.setOversampling (0);

        // The convolution delays by one block: the second block carries the first one's sound.
        for (int b = 0; b < 2; ++b)
        {
            // The offset b * blockSize continues the sine across blocks. All three models get the
            // same copy.
            auto a = sineBlock (2, blockSize, hostRate, 220.0, 0.5f, b * blockSize), bb = a, c = a;
            switched.process (a);
            fromStart.process (bb);
            unswitched.process (c);

            // The switch takes effect from the very next process call: the output matches a model
            // that had the index from the start.
            expectSameBlocks (a, bb);

            if (b == 1)
            {
                // A different oversampling factor changes the coloured sound, so it must differ
                // from the index-0 model.
                EXPECT_FALSE (sameChannel (a, 0, c, 0));
            }
        }
    }
}

TEST (TapeTypeProcessor, MonoUsesTheFirstSolverOnly)
{
    for (int os = 0; os <= 2; ++os)
    {
        SCOPED_TRACE (os);
        TapeTypeProcessor mono (tapeType2, tapeSpeed0), stereo (tapeType2, tapeSpeed0);
        ASSERT_TRUE (prepareAt (mono, os, hostRate, blockSize));
        ASSERT_TRUE (prepareAt (stereo, os, hostRate, blockSize));

        for (int b = 0; b < 3; ++b)
        {
            auto stereoBlock = sineBlock (2, blockSize, hostRate, 220.0, 0.8f, b * blockSize);
            juce::AudioBuffer<float> monoBlock (1, blockSize);
            // The mono buffer carries only the stereo left channel.
            monoBlock.copyFrom (0, 0, stereoBlock, 0, 0, blockSize);

            mono.process (monoBlock);
            stereo.process (stereoBlock);

            // The channels of a two-channel response are independent: mono is the left channel.
            EXPECT_TRUE (sameChannel (monoBlock, 0, stereoBlock, 0));
        }

        // Mono input drives only solver 0. Solver 1 stays at its rest state of zero.
        EXPECT_NE (mono.hysteresis[0].prevH, 0.0);
        EXPECT_EQ (mono.hysteresis[1].prevM, 0.0);
        EXPECT_EQ (mono.hysteresis[1].prevH, 0.0);
        EXPECT_EQ (mono.hysteresis[1].prevHd, 0.0);
    }
}

TEST (TapeTypeProcessor, OneChannelResponsesCopyTheLeftResult)
{
    for (const auto& row : modelRows)
    {
        SCOPED_TRACE (nameOf (row));
        // otherRight gets the same left channel but a different right one, so any leak from right
        // into left would show.
        TapeTypeProcessor model (row.type, row.speed), otherRight (row.type, row.speed);
        ASSERT_TRUE (prepareWithImpulseResponse (model, hostRate, blockSize));
        ASSERT_TRUE (prepareWithImpulseResponse (otherRight, hostRate, blockSize));

        for (int b = 0; b < 4; ++b)
        {
            auto block = sineBlock (2, blockSize, hostRate, 220.0, 0.8f, b * blockSize);
            auto other = block;
            // Only channel 1 is scaled, and inverted by the factor -3.
            other.applyGain (1, 0, blockSize, -3.0f);

            model.process (block);
            otherRight.process (other);

            ASSERT_TRUE (allFinite (block));

            if (b > 0)   // the convolution delays by one block
            {
                // The threshold proves that real signal reaches the output once the delay has
                // passed.
                ASSERT_GT (block.getRMSLevel (0, 0, blockSize), 0.001f);
            }

            // In the first block both channels match for every row; after that they match only for
            // rows marked identicalChannels.
            EXPECT_EQ (sameChannel (block, 0, block, 1), b == 0 || row.identicalChannels);
            EXPECT_TRUE (sameChannel (block, 0, other, 0));   // left never depends on right

            if (row.identicalChannels)
            {
                // For those rows the right output ignores the right input, as it copies the left
                // result.
                EXPECT_TRUE (sameChannel (block, 1, other, 1));
            }
        }
    }
}

TEST (TapeTypeProcessor, SilenceAtRestStaysSilent)
{
    for (const auto& row : modelRows)
    {
        for (int os = 0; os <= 3; ++os)
        {
            SCOPED_TRACE (nameOf (row) + " os " + std::to_string (os));
            TapeTypeProcessor model (row.type, row.speed);
            // The index is set before prepare here, so prepare builds the state at that factor.
            model.setOversampling (os);
            ASSERT_TRUE (prepareWithImpulseResponse (model, hostRate, blockSize));

            for (int b = 0; b < 3; ++b)
            {
                juce::AudioBuffer<float> block (2, blockSize);
                block.clear();
                block.setSample (0, 0, 0.0f);   // mark as not cleared: the samples themselves are processed
                model.process (block);
                EXPECT_TRUE (isSilent (block));
            }

            // Zero input must leave the magnetisation exactly at rest, at every oversampling
            // index.
            EXPECT_EQ (model.hysteresis[0].prevM, 0.0);
        }
    }
}

TEST (TapeTypeProcessor, LowShelfIsMinus24DecibelsBelow25Hertz)
{
    TapeTypeProcessor model (tapeType0, tapeSpeed0);

    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        model.prepare (rate, blockSize);
        // The shelf is read through the state of its per-channel wrapper; a second-order design is
        // expected.
        const auto& shelf = *model.lowShelf.state;
        EXPECT_EQ (shelf.getFilterOrder(), 2u);

        // The designed shelf: gain factor 10^-1.2 (-24 dB, the single-precision constant) and
        // Q 1/sqrt(2), designed in double precision.
        const juce::dsp::IIR::Coefficients<double> designed (juce::dsp::IIR::ArrayCoefficients<double>::makeLowShelf (
            rate, 25.0, (double) 0.70710677f, (double) 0.063095726f));

        // Exact equality, so the model must design with the same float-rounded Q and gain widened
        // to double.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (shelf.coefficients[i], designed.coefficients[i]);

        // In double precision the shape holds at every rate: -24 dB far below, half of it at 25 Hz.
        EXPECT_NEAR (shelf.getMagnitudeForFrequency (1.0, rate) / 0.063095726, 1.0, 0.01);
        // At 25 Hz the shelf sits at the square root of its floor: sqrt (0.0631) ≈ 0.251, about
        // -12 dB.
        EXPECT_NEAR (shelf.getMagnitudeForFrequency (25.0, rate) / std::sqrt (0.063095726), 1.0, 0.01);

        EXPECT_LT (shelf.getMagnitudeForFrequency (1.0, rate), 0.1);
        // At 1 kHz the shelf must leave the signal within 0.1 % of unity.
        EXPECT_NEAR (shelf.getMagnitudeForFrequency (1000.0, rate), 1.0, 1.0e-3);
    }
}

TEST (TapeTypeProcessor, NonFiniteInputResetsOnlyThatChannel)
{
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity() };

    for (int os = 0; os <= 3; ++os)
    {
        SCOPED_TRACE (os);
        TapeTypeProcessor model (tapeType2, tapeSpeed0), reference (tapeType2, tapeSpeed0);
        ASSERT_TRUE (prepareAt (model, os, hostRate, blockSize));
        ASSERT_TRUE (prepareAt (reference, os, hostRate, blockSize));

        // At rest, a non-finite sample acts as a 0 sample; the right channel does not notice.
        auto block = sineBlock (2, blockSize, hostRate), expected = block;

        for (int j = 0; j < 3; ++j)
        {
            // The left samples at 100, 150 and 200 become NaN, +inf and -inf; the expected block
            // holds 0 there instead.
            block.setSample (0, 100 + 50 * j, specials[j]);
            expected.setSample (0, 100 + 50 * j, 0.0f);
        }

        model.process (block);
        reference.process (expected);
        expectSameBlocks (block, expected);

        // Later on, the left channel starts again from rest and is coloured as before.
        for (int b = 1; b < 40; ++b)
        {
            auto next = sineBlock (2, blockSize, hostRate, 220.0, 0.5f, b * blockSize);
            auto nextExpected = next;

            // At block 10, 10 % 3 = 1, so left sample 7 is +inf.
            if (b == 10)
                next.setSample (0, 7, specials[b % 3]);

            model.process (next);
            reference.process (nextExpected);

            ASSERT_TRUE (allFinite (next));
            EXPECT_TRUE (sameChannel (next, 1, nextExpected, 1));

            // From block 10 on, the left channel has restarted from rest, so only its level is
            // compared, and only at block 39.
            if (b < 10)
            {
                EXPECT_TRUE (sameChannel (next, 0, nextExpected, 0));
            }

            if (b == 39)
            {
                const auto level = next.getRMSLevel (0, 0, blockSize);
                const auto expectedLevel = nextExpected.getRMSLevel (0, 0, blockSize);
                EXPECT_GT (level, 0.01f);
                // Once it has recovered, the left level must be within 5 % of the reference's.
                EXPECT_NEAR (level / expectedLevel, 1.0f, 0.05f);
            }
        }

        for (const auto& h : model.hysteresis)
            EXPECT_TRUE (std::isfinite (h.prevM) && std::isfinite (h.prevH) && std::isfinite (h.prevHd));
    }
}

TEST (TapeTypeProcessor, HugeInputRecovers)
{
    for (int os = 0; os <= 3; ++os)
    {
        SCOPED_TRACE (os);
        TapeTypeProcessor model (tapeType1, tapeSpeed1);
        ASSERT_TRUE (prepareAt (model, os, hostRate, blockSize));

        juce::AudioBuffer<float> huge (2, blockSize);

        for (int i = 0; i < blockSize; ++i)
            for (int c = 0; c < 2; ++c)
                huge.setSample (c, i, (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max());

        model.process (huge);
        EXPECT_TRUE (allFinite (huge));

        juce::AudioBuffer<float> last;

        for (int b = 0; b < 20; ++b)
        {
            last = sineBlock (2, blockSize, hostRate, 220.0, 0.5f, b * blockSize);
            model.process (last);
            ASSERT_TRUE (allFinite (last));
        }

        // Both channels must be producing real signal again after 20 blocks of the sine.
        EXPECT_GT (last.getRMSLevel (0, 0, blockSize), 0.01f);
        EXPECT_GT (last.getRMSLevel (1, 0, blockSize), 0.01f);
    }
}

TEST (TapeTypeProcessor, SolvesBeyondTheLimitBecomeZeroForBothSigns)
{
    // With a limit of 0 every solve that is not exactly 0 is out of range, positive or negative:
    // nothing of the sine may reach the output.
    TapeTypeProcessor model (tapeType3, tapeSpeed0);
    ASSERT_TRUE (prepareWithImpulseResponse (model, hostRate, blockSize));

    // Both solvers get the limit, so neither channel can pass anything through.
    for (auto& h : model.hysteresis)
        h.maxMagnetisation = 0.0;

    for (int b = 0; b < 4; ++b)
    {
        auto block = sineBlock (2, blockSize, hostRate, 100.0, 0.9f, b * blockSize);
        model.process (block);
        EXPECT_TRUE (isSilent (block));
    }
}
