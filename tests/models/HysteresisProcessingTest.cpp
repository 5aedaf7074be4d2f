/*
 * Tests HysteresisProcessing, the solver of an implicit magnetisation update, by reading and
 * setting its public state directly. They cover construction defaults and the constants derived
 * from the parameters, exact zero on silence, and the switch between series and closed forms. They
 * also cover the gate on the field's direction, Newton step counts, and a whole loop.
 * referenceSolve rebuilds each Newton step from the scratch values that hysteresisFunc leaves in
 * the solver. Those values can only be read after the hysteresisFunc call for the same M, H and
 * Hd.
 */
#include "models/HysteresisProcessing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // Solvers run at 96 kHz with four iterations, which become one group of four Newton steps.
    HysteresisProcessing makeSolver (double Ms, double a, double c)
    {
        HysteresisProcessing h;
        h.setParameters (Ms, a, c);
        h.numIterations = 4;
        h.setSampleRate (48000.0 * 2.0);
        return h;
    }

    // Newton-Raphson on the implicit update, written out from the slope's scratch values, with an
    // explicit number of steps: the reference for how many steps a solve takes.
    double referenceSolve (HysteresisProcessing h, double H, double Hd, int steps)
    {
        // The Newton start is the previous magnetisation. With zero steps that start is what comes
        // back.
        auto M = h.prevM;
        // slopePrev is taken once from the history. The call inside the loop then overwrites the
        // scratch values read below, which is why it comes first.
        const auto slopePrev = h.hysteresisFunc (h.prevM, h.prevH, h.prevHd);

        for (int i = 0; i < steps; ++i)
        {
            const auto slope = h.hysteresisFunc (M, H, Hd);
            const auto q = h.langevinArg;
            // The second derivative of coth q − 1/q: 2 coth q (coth² q − 1) − 2/q³, or near zero
            // its series −2q/15.
            const auto curvature = h.smallArg ? q * -0.13333333333333333
                                              : 2.0 * h.cothArg * (h.cothArg * h.cothArg - 1.0) - 2.0 / (q * q * q);
            const auto dAnhyst = h.alphaMsOverA * h.langevinSlope - 1.0;
            const auto denom = h.irreversibleDenom;
            const auto dIrr = h.irreversibleGate * (dAnhyst / denom + dAnhyst * h.anhystDiff * h.alpha / (denom * denom));
            const auto dSlope = (curvature * h.cAlphaMsOverA2 + dIrr) * Hd / h.reversibleDenom
                              + slope * curvature * h.cAlpha2MsOverA2 / h.reversibleDenom;
            // The residual of the implicit update M = prevM + stepGain (slopePrev + slope).
            const auto residual = M - h.prevM - (slopePrev + slope) * h.stepGain;
            // Newton step: the residual divided by its derivative with respect to M.
            M = M - residual / (1.0 - h.stepGain * dSlope);
        }

        return M;
    }
}

TEST (HysteresisProcessing, ConstructionValuesAndDerivedDefaults)
{
    HysteresisProcessing h;
    EXPECT_EQ (h.numIterations, 0);
    EXPECT_TRUE (h.solver == &HysteresisProcessing::NR);
    EXPECT_EQ (h.samplePeriod, 1.0 / 48000.0);
    // The default step gain is the default period over 1.9: (1/48000)/1.9 =
    // 1.0964912280701755e-05.
    EXPECT_EQ (h.stepGain, 1.0964912280701755e-05);
    EXPECT_EQ (h.prevM, 0.0);
    EXPECT_EQ (h.prevH, 0.0);
    EXPECT_EQ (h.prevHd, 0.0);
    EXPECT_FALSE (h.smallArg);

    // The derived values follow from the default parameters.
    h.k = 0.0;
    h.maxMagnetisation = 0.0;
    h.setParameters (1.0, 0.25, 0.17);

    EXPECT_EQ (h.k, 0.47875);
    EXPECT_EQ (h.maxMagnetisation, 20.0);
    EXPECT_EQ (h.alpha, 0.0016);
    // Products that may round are compared within a few ulps. For example, cAlphaMsOverA = 0.17 *
    // 0.0016 / 0.25 = 0.001088, and cAlpha2MsOverA2 = 0.17 * 0.0016² / 0.0625 = 6.9632e-06.
    EXPECT_DOUBLE_EQ (h.oneMinusC, 0.83);
    EXPECT_DOUBLE_EQ (h.alphaMsOverA, 0.0064);
    EXPECT_DOUBLE_EQ (h.cMsOverA, 0.68);
    EXPECT_DOUBLE_EQ (h.cAlphaMsOverA, 0.001088);
    EXPECT_DOUBLE_EQ (h.cAlphaMsOverA2, 0.004352);
    EXPECT_DOUBLE_EQ (h.cAlpha2MsOverA2, 6.9632e-06);

    h.setSampleRate (96000.0);
    EXPECT_EQ (h.samplePeriod, 1.0 / 96000.0);
    EXPECT_EQ (h.stepGain, (1.0 / 96000.0) / 1.9);
}

TEST (HysteresisProcessing, SilenceStaysExactlyZero)
{
    auto h = makeSolver (0.95, 0.192698, 0.581608);

    for (int i = 0; i < 16; ++i)
    {
        // Calls through the member pointer the solver holds, NR by default. With a zero field and
        // zero history, every term stays exactly zero.
        const auto M = (h.*h.solver) (0.0, 0.0);
        EXPECT_EQ (M, 0.0);
        EXPECT_TRUE (h.smallArg);
        EXPECT_EQ (h.anhystDiff, 0.0);
        EXPECT_EQ (h.irreversibleGate, 0.0);
    }

    // The solve itself never writes the history.
    h.prevM = 0.25;
    h.prevH = 0.5;
    h.prevHd = -3.0;
    (void) h.NR (0.6, 2.0);
    EXPECT_EQ (h.prevM, 0.25);
    EXPECT_EQ (h.prevH, 0.5);
    EXPECT_EQ (h.prevHd, -3.0);
}

TEST (HysteresisProcessing, SeriesFormsOnlyStrictlyInsideOneThousandth)
{
    // With a = 0.25 and M = 0, q = H / a is exact, so these reach the boundary exactly.
    const double boundary = 0.001;
    // The largest double below 0.001, the nearest value that is strictly inside.
    const double inside = std::nextafter (boundary, 0.0);

    struct Case { double q; bool series; };
    const Case cases[] = { { boundary, false }, { -boundary, false }, { inside, true }, { -inside, true }, { 0.0, true } };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.q);
        auto h = makeSolver (1.0, 0.25, 0.17);
        (void) h.hysteresisFunc (0.0, tc.q * 0.25, 1.0);

        EXPECT_EQ (h.langevinArg, tc.q);
        EXPECT_EQ (h.smallArg, tc.series);
        EXPECT_EQ (h.cothArg, 1.0 / std::tanh (tc.q));   // computed on every call, infinite at 0

        if (tc.series)
        {
            // The series keeps the leading terms: a slope of 1/3 and an anhysteretic value of q/3.
            EXPECT_EQ (h.langevinSlope, 1.0 / 3.0);
            EXPECT_EQ (h.anhystDiff, tc.q / 3.0);
        }
        else
        {
            EXPECT_NE (h.langevinSlope, 1.0 / 3.0);
            EXPECT_EQ (h.anhystDiff, h.cothArg - 1.0 / tc.q);
        }
    }
}

TEST (HysteresisProcessing, DirectionOfTheField)
{
    auto h = makeSolver (1.0, 0.25, 0.17);

    // anhystDiff > 0 here: a rising field (Hd = 0 counts as rising) opens the irreversible term.
    struct Case { double Hd; double delta; double gate; };
    // delta is the direction sign used in irreversibleDenom. gate says whether oneMinusC passes
    // into irreversibleGate.
    const Case cases[] = { { 0.0, 1.0, 1.0 }, { 5.0, 1.0, 1.0 }, { -5.0, -1.0, 0.0 } };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.Hd);
        const auto slope = h.hysteresisFunc (0.0, 0.1, tc.Hd);
        ASSERT_GT (h.anhystDiff, 0.0);
        EXPECT_EQ (h.irreversibleGate, h.oneMinusC * tc.gate);
        EXPECT_EQ (h.irreversibleDenom, h.oneMinusC * tc.delta * h.k - h.alpha * h.anhystDiff);

        if (tc.Hd == 0.0)
        {
            // A field that is not changing gives a slope of exactly zero.
            EXPECT_EQ (slope, 0.0);
        }
    }
}

TEST (HysteresisProcessing, NewtonStepsComeInGroupsOfFour)
{
    struct Case { int numIterations; int steps; };
    // The iteration count is rounded up to a multiple of four, and a count of zero or less takes
    // no steps. For example, 5 gives 8 steps and 9 gives 12.
    const Case cases[] = { { -1, 0 }, { 0, 0 }, { 1, 4 }, { 2, 4 }, { 3, 4 }, { 4, 4 }, { 5, 8 }, { 8, 8 }, { 9, 12 } };

    auto h = makeSolver (0.95, 0.137482, 0.938683);
    h.prevM = 0.05;
    h.prevH = 0.2;
    h.prevHd = 4000.0;
    const double H = 0.25, Hd = 9000.0;

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.numIterations);
        h.numIterations = tc.numIterations;
        EXPECT_EQ (h.NR (H, Hd), referenceSolve (h, H, Hd, tc.steps));
    }

    // The reference tells step counts apart at this state.
    EXPECT_NE (referenceSolve (h, H, Hd, 3), referenceSolve (h, H, Hd, 4));
    EXPECT_NE (referenceSolve (h, H, Hd, 4), referenceSolve (h, H, Hd, 5));

    h.numIterations = 0;
    // No steps leaves the starting guess, prevM = 0.05.
    EXPECT_EQ (h.NR (H, Hd), 0.05);
}

TEST (HysteresisProcessing, SolvesAHysteresisLoop)
{
    // A slow sine: the magnetisation lags the field, so rising and falling passes through H = 0
    // end at opposite remanent magnetisations, and the loop stays bounded.
    auto h = makeSolver (0.95, 0.192698, 0.581608);
    const double rate = 96000.0, freq = 100.0;
    double mAtZeroRising = 0.0, mAtZeroFalling = 0.0, maxAbs = 0.0;

    for (int i = 0; i < 4 * 960; ++i)
    {
        const auto H = 0.5 * std::sin (2.0 * 3.141592653589793 * freq * i / rate);
        // A filtered rate of change of H that feeds back the previous rate.
        const auto Hd = (1.8 / h.samplePeriod) * (H - h.prevH) - 0.8 * h.prevHd;
        const auto M = h.NR (H, Hd);
        ASSERT_TRUE (std::isfinite (M));
        // NR does not write the history, so the loop carries M, H and Hd forward itself.
        h.prevM = M;
        h.prevH = H;
        h.prevHd = Hd;
        maxAbs = std::max (maxAbs, std::abs (M));

        // At 100 Hz and 96 kHz a period is 960 samples. Sample 2880 is H = 0 rising in the fourth
        // period, and 480 samples later is H = 0 falling.
        if (i == 3 * 960)       mAtZeroRising = M;
        if (i == 3 * 960 + 480) mAtZeroFalling = M;
    }

    EXPECT_LT (maxAbs, h.Ms);
    EXPECT_LT (mAtZeroRising, 0.0);
    EXPECT_GT (mAtZeroFalling, 0.0);
}
