// Tests of the compressor model's internal classes: construction values, the coefficient rule,
// the smoother's snap and the follower. The classes have internal linkage, so this file compiles
// its own copy of them from the library's source folder.
#include "Fet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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


// The per-sample kernel, step by step in the documented order, against the model: the outputs and
// the reduction must agree bit for bit (a reordered or merged product would not). The reference
// steps copies of the model's own smoothers and followers, which are tested above.
TYPED_TEST (VossikKernel, KernelFollowsTheStepOrderBitForBit)
{
    using T = TypeParam;
    Fet<T> fet;
    fet.stereo.follower.setAttack (T (0.41f));
    fet.stereo.follower.setRelease (T (50));
    Fet<T> ref = fet;

    const auto same = [] (T a, T b) { return std::memcmp (&a, &b, sizeof (T)) == 0; };

    for (int i = 0; i < 30000; ++i)
    {
        if (i % 3000 == 0)
        {
            const int step = i / 3000;
            for (auto* f : { &fet, &ref })
            {
                f->stereo.ratio = T (step % 2 == 0 ? 16 : 4);
                f->stereo.saturationScale = T (step % 2 == 0 ? 1 : 0);
                f->stereo.sideChainOn = step % 3 == 2;
                f->inputGain = f->sideChainGain = T (1) + T (step) * T (0.25);
                f->outputGain = T (1) / (T (1) + T (step));
            }
        }

        const T x = T (3) * std::sin (T (i) * T (0.0123)) * std::sin (T (i) * T (0.0007));
        T left = x, right = T (-0.6) * x, sideChain = T (1.5) * x;
        fet.processStereoSample (left, right, sideChain);

        auto& s = ref.stereo;
        T l = x, r = T (-0.6) * x, sc = sideChain;

        if (s.sideChainOn)
            sc = sc * ref.sideChainGainSmoother.step (ref.sideChainGain);

        T g = ref.inputGainSmoother.step (ref.inputGain);
        l = l * g;
        r = r * g;

        const T d = s.sideChainOn ? std::abs (sc) : (std::abs (r) + std::abs (l)) * T (0.5);
        const T level = d < s.floorLinear ? s.floorDb : T (20) * std::log10 (d);
        const T th = s.thresholdSmoother.step (s.threshold);
        const T q = s.ratioSmoother.step (s.ratio);
        const T slope = T (1) - T (1) / q;
        const T wanted = -std::min (T (0), (th - level) * slope);
        const T a = s.follower.step (wanted);
        s.gainReduction = -a;

        const T amount = (std::max (s.saturationReference, s.gainReduction) / s.saturationReference) * T (100) * s.saturationScale;
        const T m = (std::abs (r) + std::abs (l)) * T (0.5);
        const T wet = std::sqrt (s.saturationSmoother.step (amount / T (100)));
        const T c = s.saturationFollower.step (std::tanh (m) / m);
        l = l * (T (1) - wet) + (c * l) * wet;
        r = r * (T (1) - wet) + (c * r) * wet;

        g = std::pow (T (10), a / T (-20));
        l = l * g;
        r = r * g;

        g = ref.outputGainSmoother.step (ref.outputGain);
        l = l * g;
        r = r * g;

        ASSERT_TRUE (same (left, l)) << i;
        ASSERT_TRUE (same (right, r)) << i;
        ASSERT_TRUE (same (fet.stereo.gainReduction, s.gainReduction)) << i;
    }
}

// Exact silence with the saturation stage on: the reduction falls back with the release
// coefficient, the saturation follower keeps its value (tanh (0) / 0 is not a number), and exact
// zeros come out.
TYPED_TEST (VossikKernel, ExactSilenceHoldsTheSaturationFollower)
{
    using T = TypeParam;
    Fet<T> fet;
    fet.stereo.ratio = T (16);
    fet.stereo.saturationScale = T (1);
    fet.stereo.follower.setRelease (T (50));

    for (int i = 0; i < 4000; ++i)
    {
        T l = T (4), r = T (4);
        fet.processStereoSample (l, r, T (0));
    }

    const T held = fet.stereo.saturationFollower.state;
    ASSERT_LT (held, T (0.9));

    for (int i = 0; i < 20000; ++i)
    {
        const T before = fet.stereo.follower.state;
        T l = T (0), r = T (0);
        fet.processStereoSample (l, r, T (0));

        ASSERT_EQ (l, T (0)) << i;
        ASSERT_EQ (r, T (0)) << i;
        ASSERT_EQ (fet.stereo.saturationFollower.state, held) << i;
        ASSERT_EQ (fet.stereo.follower.state, before + (T (0) - before) * fet.stereo.follower.releaseCoef) << i;
        ASSERT_EQ (fet.stereo.gainReduction, -fet.stereo.follower.state) << i;
    }

    EXPECT_LT (fet.stereo.follower.state, T (0.01));
}

} // namespace
