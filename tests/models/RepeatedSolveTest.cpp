#include <gtest/gtest.h>

#include "models/TapeTypeProcessor.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The tape model's per-sample hysteresis step written out plainly: one solve per sample.
void solveEverySample (HysteresisProcessing& h, std::vector<float>& samples)
{
    for (auto& sample : samples)
    {
        const auto H = (double) sample;
        const auto Hd = (1.8 / h.samplePeriod) * (H - h.prevH) - 0.8 * h.prevHd;
        const auto M = h.limitSolve ((h.*h.solver) (H, Hd), h.prevM);

        h.prevM = M;
        h.prevH = H;
        h.prevHd = Hd;
        sample = (float) M;
    }
}

HysteresisProcessing makeSolver()
{
    HysteresisProcessing h;
    h.setParameters (0.95, 0.95 / (0.01 + 6.0 * 0.82), std::sqrt (1.0 - 0.65) - 0.01);
    h.numIterations = 4;
    h.setSampleRate (96000.0);
    return h;
}

// Reusing the last solve for repeated inputs (a constant field at rest) must give exactly what
// solving every sample gives: music, then held values, then silence, in blocks of varied length.
TEST (RepeatedSolve, GivesTheSameBitsAsSolvingEverySample)
{
    std::vector<float> field;

    for (int i = 0; i < 6000; ++i)
        field.push_back ((float) (0.8 * std::sin (i * 0.013) * std::exp (-i * 0.0004)));

    for (float held : { 0.25f, -0.5f, 0.0f, -0.0f, 1.0e-30f })
        field.insert (field.end(), 4000, held);

    field.insert (field.end(), 12000, 0.0f);

    auto reference = makeSolver(), repeated = makeSolver();
    auto expected = field, actual = field;
    solveEverySample (reference, expected);

    for (size_t start = 0, length = 1; start < actual.size(); start += length, length = length * 3 % 1777 + 1)
    {
        length = std::min (length, actual.size() - start);
        TapeTypeProcessor::applyHysteresis (repeated, actual.data() + start, length);
    }

    EXPECT_EQ (std::memcmp (expected.data(), actual.data(), sizeof (float) * expected.size()), 0);
    EXPECT_EQ (std::memcmp (&reference.prevM, &repeated.prevM, sizeof (double)), 0);
    EXPECT_EQ (std::memcmp (&reference.prevH, &repeated.prevH, sizeof (double)), 0);
    EXPECT_EQ (std::memcmp (&reference.prevHd, &repeated.prevHd, sizeof (double)), 0);

    // The remanence: the magnetisation holds a constant value through the silence.
    EXPECT_NE (actual.back(), 0.0f);
    EXPECT_EQ (actual.back(), actual[actual.size() - 2]);
}
} // namespace
