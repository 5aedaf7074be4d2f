#include "TapeTestSupport.h"

#include "models/HysteresisLockStep.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using namespace tapetest;

namespace
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    template <typename T>
    bool sameBits (const T& a, const T& b)    { return std::memcmp (&a, &b, sizeof (T)) == 0; }

    /** Every value a solver carries or leaves behind, compared bit for bit. */
    void expectSameSolverState (const HysteresisProcessing& expected, const HysteresisProcessing& actual)
    {
        EXPECT_TRUE (sameBits (expected.prevM, actual.prevM)) << expected.prevM << " " << actual.prevM;
        EXPECT_TRUE (sameBits (expected.prevH, actual.prevH));
        EXPECT_TRUE (sameBits (expected.prevHd, actual.prevHd));
        EXPECT_TRUE (sameBits (expected.langevinArg, actual.langevinArg));
        EXPECT_TRUE (sameBits (expected.anhystDiff, actual.anhystDiff));
        EXPECT_TRUE (sameBits (expected.langevinSlope, actual.langevinSlope));
        EXPECT_TRUE (sameBits (expected.irreversibleGate, actual.irreversibleGate));
        EXPECT_TRUE (sameBits (expected.irreversibleDenom, actual.irreversibleDenom));
        EXPECT_TRUE (sameBits (expected.reversibleDenom, actual.reversibleDenom));
        EXPECT_TRUE (sameBits (expected.cothArg, actual.cothArg));
        EXPECT_EQ (expected.smallArg, actual.smallArg);
    }

    /** A solver of model k of the tape stage's table (k = 10: a pair outside the table), at the
        oversampled rate the model would give it. */
    HysteresisProcessing makeSolver (int k, double hostRate, int os)
    {
        HysteresisProcessing h;
        TapeTypeProcessor::configureHysteresis (h, k < 10 ? typeOf (k) : static_cast<TapeType> (5),
                                                k < 10 ? speedOf (k) : tapeSpeed0);
        h.setSampleRate ((double) ((float) (1 << os) * (float) hostRate));
        return h;
    }

    /** An oversampled field for one channel: music-like tones and bursts at the model's input
        level, held values, silence (where solves repeat), a non-finite sample at nonFiniteAt
        and sums that drive the solve out of range. */
    std::vector<float> makeField (int channel, int numSamples, int nonFiniteAt)
    {
        std::vector<float> field ((size_t) numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = (double) i;
            const auto burst = std::exp (-std::fmod (t, 1500.0) * 0.004) * std::sin (0.05 * t * (1.0 + 0.2 * channel));
            field[(size_t) i] = (float) (0.3 * std::sin (0.0021 * t + channel) + 0.25 * burst
                                         + 0.05 * std::sin (0.31 * t * (channel + 1)));
        }

        const auto hold = [&] (int from, int length, float value)
        {
            for (int i = from; i < std::min (from + length, numSamples); ++i)
                field[(size_t) i] = value;
        };

        hold (numSamples / 5, 900 + 300 * channel, 0.25f);
        hold (numSamples / 3, 1200, 0.0f);
        hold (numSamples / 3 + 1200, 40, -0.0f);
        hold (numSamples / 2, 16, 60.0f * (channel == 0 ? 1.0f : -1.0f));
        hold (numSamples / 2 + 400, 3, 1.0e30f);
        hold (numSamples - 2500, 2500, 0.0f);

        if (nonFiniteAt >= 0)
            field[(size_t) nonFiniteAt] = (nonFiniteAt % 3 == 0 ? notANumber : (nonFiniteAt % 3 == 1 ? inf : -inf));

        return field;
    }

    /** Runs the two fields through two solvers pairs, one pair per channel and one pair in lock
        step, in blocks of varied length, and expects the same bits everywhere. */
    void expectLockStepMatchesPerChannel (HysteresisProcessing left, HysteresisProcessing right,
                                          std::vector<float> leftField, std::vector<float> rightField)
    {
        auto lockLeft = left, lockRight = right;
        auto lockLeftField = leftField, lockRightField = rightField;

        ASSERT_TRUE (HysteresisLockStep::canRunTogether (lockLeft, lockRight));

        for (size_t start = 0, length = 1; start < leftField.size(); start += length, length = length * 7 % 2039 + 1)
        {
            length = std::min (length, leftField.size() - start);

            const auto leftMet = TapeTypeProcessor::applyHysteresis (left, leftField.data() + start, length);
            const auto rightMet = TapeTypeProcessor::applyHysteresis (right, rightField.data() + start, length);
            const auto met = HysteresisLockStep::apply (lockLeft, lockRight, lockLeftField.data() + start,
                                                        lockRightField.data() + start, length);

            ASSERT_EQ (met, leftMet || rightMet) << "block at " << start;
        }

        EXPECT_EQ (std::memcmp (leftField.data(), lockLeftField.data(), sizeof (float) * leftField.size()), 0);
        EXPECT_EQ (std::memcmp (rightField.data(), lockRightField.data(), sizeof (float) * rightField.size()), 0);

        {
            SCOPED_TRACE ("left");
            expectSameSolverState (left, lockLeft);
        }
        {
            SCOPED_TRACE ("right");
            expectSameSolverState (right, lockRight);
        }
    }
}

// Every output bit and the solvers' final state, over the tape stage's models (including the
// one-channel (0, 1) and (1, 0) and a pair outside the table), host rates and oversampling
// factors, with non-finite samples in either and in both channels.
TEST (HysteresisLockStep, GivesTheSameBitsAsSolvingEachChannel)
{
    constexpr int hostSamples = 3000;

    for (int k = 0; k <= 10; ++k)
    {
        for (const auto hostRate : { 44100.0, 96000.0 })
        {
            for (int os = 0; os <= 4; ++os)
            {
                SCOPED_TRACE ("model " + std::to_string (k) + " at " + std::to_string ((int) hostRate)
                              + " Hz, os " + std::to_string (os));

                const auto n = hostSamples << std::min (os, 2);
                const auto nonFiniteLeft = n / 4 + k, nonFiniteRight = (os % 2 == 0 ? nonFiniteLeft : n / 4 + 700);

                expectLockStepMatchesPerChannel (makeSolver (k, hostRate, os), makeSolver (k, hostRate, os),
                                                 makeField (0, n, nonFiniteLeft), makeField (1, n, nonFiniteRight));
            }
        }
    }
}

// Each lane keeps its own parameters and sample period; any common number of iterations works.
TEST (HysteresisLockStep, LanesKeepTheirOwnParametersAndIterations)
{
    for (const auto iterations : { 0, 1, 3, 4, 5, 8 })
    {
        SCOPED_TRACE (iterations);
        auto left = makeSolver (2, 44100.0, 1), right = makeSolver (9, 96000.0, 3);
        left.numIterations = right.numIterations = iterations;

        expectLockStepMatchesPerChannel (left, right, makeField (0, 8000, 5000), makeField (1, 8000, -1));
    }

    auto left = makeSolver (0, 48000.0, 0), right = makeSolver (0, 48000.0, 0);
    right.numIterations = 5;
    EXPECT_FALSE (HysteresisLockStep::canRunTogether (left, right));
}

// The whole model in stereo (solved in lock step) against the same model in mono (solved alone):
// the left channel is the same, and a one-channel response copies it into the right.
TEST (HysteresisLockStep, StereoModelKeepsTheMonoLeftChannel)
{
    constexpr int blockSize = 256;

    for (int k = 0; k < 10; ++k)
    {
        for (int os = 0; os <= 3; ++os)
        {
            SCOPED_TRACE ("model " + std::to_string (k) + ", os " + std::to_string (os));
            const auto oneChannelResponse = (k == 5 || k == 1);   // (0, 1) and (1, 0)
            TapeTypeProcessor stereo (typeOf (k), speedOf (k)), mono (typeOf (k), speedOf (k));
            ASSERT_TRUE (prepareAt (stereo, os, 44100.0, blockSize));
            ASSERT_TRUE (prepareAt (mono, os, 44100.0, blockSize));

            for (int b = 0; b < 6; ++b)
            {
                auto stereoBlock = sineBlock (2, blockSize, 44100.0, 180.0, 0.9f, b * blockSize);

                if (b == 2)
                    stereoBlock.setSample (0, 17, notANumber);

                if (b == 3)
                    stereoBlock.setSample (1, 5, inf);

                juce::AudioBuffer<float> monoBlock (1, blockSize);
                monoBlock.copyFrom (0, 0, stereoBlock, 0, 0, blockSize);

                stereo.process (stereoBlock);
                mono.process (monoBlock);

                EXPECT_TRUE (sameChannel (monoBlock, 0, stereoBlock, 0)) << "block " << b;

                if (oneChannelResponse)
                {
                    EXPECT_TRUE (sameChannel (monoBlock, 0, stereoBlock, 1)) << "block " << b;
                }
            }

            expectSameSolverState (mono.hysteresis[0], stereo.hysteresis[0]);
        }
    }
}
