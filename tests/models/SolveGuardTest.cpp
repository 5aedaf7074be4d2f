/*
 * Checks the guard that limitSolve puts on each hysteresis solve, in two ways. The first test
 * gives it chosen solver results against a previous magnetisation of 0.3 and expects three bands:
 * small results pass, larger ones return the previous value, and huge, infinite or NaN ones become
 * zero. The second test runs music through applyHysteresis and through solveWithTheFormerGuard, a
 * per-sample loop that zeroes only NaN and results past maxMagnetisation, and requires identical
 * bits, so ordinary drive never reaches the middle band.
 */
#include <gtest/gtest.h>

#include "models/TapeTypeProcessor.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
TEST (SolveGuard, KeepsSolvesWithinTwiceMsAndHoldsTheMagnetisationBeyond)
{
    HysteresisProcessing h;
    // configureHysteresis gives h the Ms of tapeType1 at tapeSpeed1; the cases are scaled by it,
    // so no literal value of Ms is needed.
    TapeTypeProcessor::configureHysteresis (h, tapeType1, tapeSpeed1);
    const auto Ms = h.Ms;
    const auto previous = 0.3;

    struct Case
    {
        double M, expected;
    };

    // Up to twice Ms in magnitude, inclusive, a result passes unchanged; from the next double
    // above 2 Ms up to 19.9 in magnitude it gives back the previous 0.3; from 20.5 up, and for
    // infinities and NaN, it gives plus zero.
    const Case cases[] {
        { 0.0, 0.0 }, { 0.5 * Ms, 0.5 * Ms }, { -Ms, -Ms }, { 1.5 * Ms, 1.5 * Ms }, { -2.0 * Ms, -2.0 * Ms },
        { std::nextafter (2.0 * Ms, 3.0 * Ms), previous }, { -2.5 * Ms, previous }, { 10.0 * Ms, previous },
        { 19.9, previous }, { -19.9, previous },
        { 20.5, 0.0 }, { -25.0, 0.0 }, { 1.0e300, 0.0 },
        { std::numeric_limits<double>::quiet_NaN(), 0.0 },
        { std::numeric_limits<double>::infinity(), 0.0 }, { -std::numeric_limits<double>::infinity(), 0.0 }
    };

    for (const auto& c : cases)
    {
        const auto result = h.limitSolve (c.M, previous);
        // memcmp makes the check bitwise, so a NaN result fails and a negative zero would not pass
        // for 0.0.
        EXPECT_EQ (std::memcmp (&result, &c.expected, sizeof (double)), 0) << c.M << " gave " << result;
    }
}

// What the guard was before: only NaN and results beyond 20 in magnitude became 0.
void solveWithTheFormerGuard (HysteresisProcessing& h, std::vector<float>& samples)
{
    for (auto& sample : samples)
    {
        const auto H = (double) sample;
        const auto Hd = (1.8 / h.samplePeriod) * (H - h.prevH) - 0.8 * h.prevHd;
        auto M = (h.*h.solver) (H, Hd);

        // Negating <= also catches NaN, for which every comparison is false; a rejected result
        // becomes 0, not the previous magnetisation.
        if (! (std::abs (M) <= h.maxMagnetisation))
            M = 0.0;

        h.prevM = M;
        h.prevH = H;
        h.prevHd = Hd;
        sample = (float) M;
    }
}

// Music at every drive up to 12 dB, at every oversampling factor, through each of the four
// selectable models: every solve stays within twice Ms, so the output is bit for bit what it was.
TEST (SolveGuard, SolvesOfMusicUpToTwelveDecibelsOfDriveKeepTheirBits)
{
    const std::pair<TapeType, TapeSpeed> models[] { { tapeType0, tapeSpeed0 }, { tapeType0, tapeSpeed1 },
                                                    { tapeType1, tapeSpeed0 }, { tapeType1, tapeSpeed1 } };

    for (const auto& [type, speed] : models)
    {
        for (int factor : { 1, 2, 4, 8 })
        {
            for (double driveDb : { 0.0, 6.0, 12.0 })
            {
                SCOPED_TRACE (testing::Message() << "model (" << type << ", " << speed << "), "
                                                 << factor << "x, drive " << driveDb << " dB");
                const auto rate = 48000.0 * factor;
                // At 12 dB the drive factor is 10^(12/20), about 3.98, on top of the model's own
                // input gain.
                const auto gain = std::pow (10.0, driveDb / 20.0) * TapeTypeProcessor::getInputGain (type, speed);
                std::vector<float> input ((size_t) (rate * 0.5));

                for (size_t i = 0; i < input.size(); ++i)
                {
                    const auto t = (double) i / rate;
                    const auto music = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                                     + 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 1870.0 * t)
                                     + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 7300.0 * t) * std::exp (-std::fmod (t, 0.125) * 30.0);
                    input[i] = (float) (gain * music);
                }

                // Both solvers get the same configuration and rate, so any difference in output
                // comes from the guard alone.
                HysteresisProcessing now, before;
                TapeTypeProcessor::configureHysteresis (now, type, speed);
                TapeTypeProcessor::configureHysteresis (before, type, speed);
                now.setSampleRate (rate);
                before.setSampleRate (rate);

                auto guarded = input, former = input;
                TapeTypeProcessor::applyHysteresis (now, guarded.data(), guarded.size());
                solveWithTheFormerGuard (before, former);

                EXPECT_EQ (std::memcmp (guarded.data(), former.data(), guarded.size() * sizeof (float)), 0);
                // Equal prevM means the state carried into a following block agrees too.
                EXPECT_EQ (now.prevM, before.prevM);
            }
        }
    }
}
} // namespace
