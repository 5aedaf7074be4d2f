// Tests of the compressor model's internal classes: construction values, the coefficient rule,
// the smoother's snap and the follower. The classes have internal linkage, so this file compiles
// its own copy of them from the library's source folder.
#include "Fet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace Vossik::Detail;

// Construction figures in each precision. The double values come from the single-precision
// constants widened to double; computing with double constants would miss them.
template <typename T> struct Figures;

template <> struct Figures<float>
{
    static constexpr float smootherCoef = 0.005207479f;
    static constexpr float saturationReleaseCoef = 0.022473633f;
    static constexpr float floorLinear = 1.58489256e-05f;
    static constexpr float tolerance = 1.0e-9f;
};

template <> struct Figures<double>
{
    static constexpr double smootherCoef = 0.00520748201797494;
    static constexpr double saturationReleaseCoef = 0.0224736294072957;
    static constexpr double floorLinear = 1.584893192461114e-05;
    static constexpr double tolerance = 1.0e-17;
};

template <typename T>
class VossikKernel : public ::testing::Test {};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (VossikKernel, SampleTypes);

TYPED_TEST (VossikKernel, ConstructionValues)
{
    using T = TypeParam;
    using F = Figures<T>;
    const Fet<T> fet;
    const auto& stereo = fet.stereo;

    EXPECT_EQ (stereo.ratio, T (1));
    EXPECT_EQ (stereo.threshold, T (0));
    EXPECT_EQ (stereo.gainReduction, T (0));
    EXPECT_TRUE (stereo.saturationOn);
    EXPECT_EQ (stereo.saturationScale, T (0));
    EXPECT_EQ (stereo.saturationReference, T (-6));
    EXPECT_FALSE (stereo.sideChainOn);
    EXPECT_EQ (stereo.floorDb, T (-96));
    EXPECT_NEAR (stereo.floorLinear, F::floorLinear, F::floorLinear * 1.0e-7);

    EXPECT_EQ (stereo.follower.attackCoef, T (1));
    EXPECT_EQ (stereo.follower.releaseCoef, T (1));
    EXPECT_EQ (stereo.follower.state, T (0));
    EXPECT_EQ (stereo.follower.timeConstantLog, T (-1.00239348f));
    EXPECT_EQ (stereo.saturationFollower.attackCoef, T (1));
    EXPECT_NEAR (stereo.saturationFollower.releaseCoef, F::saturationReleaseCoef, F::tolerance * 10);
    EXPECT_EQ (stereo.saturationFollower.state, T (1));

    struct Expected { const Smoother<T>& smoother; T current, previous; };
    const Expected smoothers[] = {
        { stereo.saturationSmoother, 0, 1 }, { stereo.ratioSmoother, 1, -1 },
        { stereo.thresholdSmoother, 0, 1 },  { fet.inputGainSmoother, 1, -1 },
        { fet.outputGainSmoother, 1, -1 },   { fet.sideChainGainSmoother, 1, -1 },
    };

    for (const auto& e : smoothers)
    {
        EXPECT_EQ (e.smoother.fs, T (44100));
        EXPECT_EQ (e.smoother.timeMs, T (20));
        EXPECT_NEAR (e.smoother.coef, F::smootherCoef, F::tolerance);
        EXPECT_EQ (e.smoother.current, e.current);
        EXPECT_EQ (e.smoother.previous, e.previous);
        EXPECT_EQ (e.smoother.timeConstantLog, T (-4.605f));
    }

    EXPECT_EQ (fet.inputGain, T (1));
    EXPECT_EQ (fet.outputGain, T (1));
    EXPECT_EQ (fet.sideChainGain, T (1));
}

TYPED_TEST (VossikKernel, CoefficientRuleEdges)
{
    using T = TypeParam;
    const T k = T (smootherTimeConstantLog);

    EXPECT_EQ (coefficientFor (T (0), T (44100), k), T (1));  // no time: instant
    EXPECT_EQ (coefficientFor (T (20), T (0), k), T (1));     // rate 0: instant
    EXPECT_GT (coefficientFor (T (20), T (96000), k), T (0));
    EXPECT_LT (coefficientFor (T (20), T (96000), k), coefficientFor (T (20), T (44100), k));
}

// A smoother heading for a new target lands on it exactly, without overshoot, and stays there.
// Towards 0 it decays through the subnormal range first, which takes about 150000 steps in double.
TYPED_TEST (VossikKernel, SmootherSnapsToTarget)
{
    using T = TypeParam;
    struct Case { T from, to; };
    const Case cases[] = { { 1, 4 }, { 4, 1 }, { 0, 1 }, { 1, 0 }, { -6, 0 }, { T (0.5), T (0.5000001) } };

    for (const auto& c : cases)
    {
        Smoother<T> s { T (44100), T (20), c.from, T (smootherTimeConstantLog) };
        int steps = 0;
        T last = c.from;

        while (s.step (c.to) != c.to && steps < 1000000)
        {
            EXPECT_LE (std::abs (s.current - c.to), std::abs (last - c.to)) << c.from << " -> " << c.to;
            last = s.current;
            ++steps;
        }

        EXPECT_LT (steps, 1000000) << c.from << " -> " << c.to;

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (s.step (c.to), c.to);
    }
}

// A smoother that no longer moves snaps on its next step; after a sample-rate set-up it takes one
// ordinary step first (the set-up primes previous), so the snap comes one step later.
TYPED_TEST (VossikKernel, SmootherTakesOneOrdinaryStepAfterSetUp)
{
    using T = TypeParam;
    const T values[] = { T (1), T (4), T (-6), T (0.25) };

    for (const auto value : values)
    {
        const T nextUp = std::nextafter (value, T (100)); // too close to move towards
        Smoother<T> s { T (44100), T (20), value, T (smootherTimeConstantLog) };

        s.setSampleRate (T (48000));
        EXPECT_EQ (s.current, value);
        EXPECT_EQ (s.previous, -value);

        EXPECT_EQ (s.step (nextUp), value);  // ordinary step: the value cannot move
        EXPECT_EQ (s.step (nextUp), nextUp); // the value stopped: snap

        s.setSampleRate (T (48000));
        EXPECT_EQ (s.step (nextUp), nextUp); // already on target: one ordinary step
        EXPECT_EQ (s.previous, nextUp);
        EXPECT_EQ (s.step (nextUp), nextUp);
    }

    Smoother<T> zero { T (44100), T (20), T (0), T (smootherTimeConstantLog) };
    zero.setSampleRate (T (48000));
    EXPECT_EQ (zero.previous, T (1));
}

TYPED_TEST (VossikKernel, BallisticsRatesAndHold)
{
    using T = TypeParam;
    Ballistics<T> b { T (1000), T (2), T (10), T (0), T (followerTimeConstantLog) };
    const T attack = b.attackCoef;
    const T release = b.releaseCoef;
    ASSERT_GT (attack, release);

    EXPECT_EQ (b.step (T (1)), T (0) + (T (1) - T (0)) * attack);
    const T up = b.state;
    EXPECT_EQ (b.step (T (0)), up + (T (0) - up) * release);
    const T down = b.state;

    // Equal input and an input that is not a number leave the state where it is.
    EXPECT_EQ (b.step (down), down);
    EXPECT_EQ (b.step (std::numeric_limits<T>::quiet_NaN()), down);

    // A new rate recomputes both coefficients and keeps the state.
    b.setSampleRate (T (2000));
    EXPECT_LT (b.attackCoef, attack);
    EXPECT_LT (b.releaseCoef, release);
    EXPECT_EQ (b.state, down);
}

// A sample-rate set-up changes coefficients only: every state and every smoothed value stays.
TYPED_TEST (VossikKernel, SampleRateSetUpKeepsState)
{
    using T = TypeParam;
    Fet<T> fet;
    fet.stereo.ratio = T (8);
    fet.stereo.saturationScale = T (1);
    fet.inputGain = T (2);

    for (int i = 0; i < 300; ++i)
    {
        T l = T (1.5), r = T (-1.2);
        fet.processStereoSample (l, r, T (0));
    }

    const Fet<T> before = fet;
    fet.stereo.setSampleRate (48000.0f);
    fet.inputGainSmoother.setSampleRate (T (48000));

    EXPECT_EQ (fet.stereo.gainReduction, before.stereo.gainReduction);
    EXPECT_EQ (fet.stereo.follower.state, before.stereo.follower.state);
    EXPECT_EQ (fet.stereo.saturationFollower.state, before.stereo.saturationFollower.state);
    EXPECT_EQ (fet.stereo.ratioSmoother.current, before.stereo.ratioSmoother.current);
    EXPECT_EQ (fet.stereo.saturationSmoother.current, before.stereo.saturationSmoother.current);
    EXPECT_EQ (fet.inputGainSmoother.current, before.inputGainSmoother.current);
    EXPECT_NE (fet.stereo.ratioSmoother.coef, before.stereo.ratioSmoother.coef);
}

} // namespace
