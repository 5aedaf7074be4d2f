// Tests of the public compressor model Vossik::Compressor::Fet in both precisions.
#include <vossik/Vossik.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{

template <typename T>
using Fet = Vossik::Compressor::Fet<T>;

template <typename T>
using Attack = typename Fet<T>::AttackType;

template <typename T>
using Release = typename Fet<T>::ReleaseType;

template <typename T>
using Ratio = typename Fet<T>::RatioType;

// Relative tolerance for figures measured through the model's arithmetic in each precision.
template <typename T> constexpr double tolerance = 1.0e-9;
template <> constexpr double tolerance<float> = 2.0e-4;

template <typename T>
bool sameBits (T a, T b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

// Feeds n copies of one stereo sample and returns the last output pair.
template <typename T>
std::pair<T, T> run (Fet<T>& fet, T left, T right, int n, T sideChain = T (0))
{
    T l = left, r = right;

    for (int i = 0; i < n; ++i)
    {
        l = left;
        r = right;
        fet.processStereo (l, r, sideChain);
    }

    return { l, r };
}

template <typename T>
class VossikFet : public ::testing::Test {};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (VossikFet, SampleTypes);

TYPED_TEST (VossikFet, NewModelPassesSamplesUnchanged)
{
    using T = TypeParam;
    Fet<T> fet;
    const T samples[] = { T (0), T (0.25), T (-1), T (2), T (-7.5), T (1.0e-7), T (1000) };

    for (int pass = 0; pass < 200; ++pass)
        for (const auto s : samples)
        {
            T l = s, r = -s;
            fet.processStereo (l, r, T (0));
            ASSERT_TRUE (sameBits (l, s)) << s;
            ASSERT_TRUE (sameBits (r, -s)) << s;
            ASSERT_EQ (fet.getGainReduction(), T (0));
        }
}

// Settled gain reduction and output for constant levels, across ratio steps, gains and the side
// chain; the attack is instant, so the reduction is the gain computer's.
TYPED_TEST (VossikFet, SettledReductionAndOutput)
{
    using T = TypeParam;
    struct Case { std::int32_t ratioType; double ratio, inputDb, outputDb, level; bool sideChainOn; double sideChain; };
    const Case cases[] = {
        { 0, 1, 0, 0, 2, false, 0 },        { 1, 2, 0, 0, 2, false, 0 },
        { 2, 4, 0, 0, 2, false, 0 },        { 3, 8, 0, 0, 2, false, 0 },
        { 4, 12, 0, 0, 2, false, 0 },       { 5, 20, 0, 0, 2, false, 0 },
        { 2, 4, 0, 0, 0.9, false, 0 },      // below the threshold: no reduction
        { 2, 4, 6, 0, 1, false, 0 },        // the detector hears the input gain
        { 2, 4, 0, -3, 2, false, 0 },       // the output gain comes last
        { 2, 4, 0, 0, 0.5, true, 2 },       // the side chain drives the reduction
        { 2, 4, 6, 0, 0.5, true, 1 },       // the input gain reaches the side chain too
    };

    for (const auto& c : cases)
    {
        Fet<T> fet;
        fet.setRatio (Ratio<T> (c.ratioType));
        fet.setInput (T (c.inputDb));
        fet.setOutput (T (c.outputDb));
        fet.setSideChain (c.sideChainOn);

        const auto [l, r] = run (fet, T (c.level), T (-c.level), 44100, T (c.sideChain));

        const double inputGain = std::pow (10.0, c.inputDb / 20.0);
        const double detected = (c.sideChainOn ? c.sideChain : c.level) * inputGain;
        const double reduction = std::max (0.0, 20.0 * std::log10 (detected) * (1.0 - 1.0 / c.ratio));
        const double out = c.level * inputGain * std::pow (10.0, (c.outputDb - reduction) / 20.0);

        SCOPED_TRACE (::testing::Message() << "ratio " << c.ratio << " level " << c.level);
        EXPECT_NEAR (fet.getGainReduction(), -reduction, 1.0e-4);
        EXPECT_NEAR (l, out, out * tolerance<T>);
        EXPECT_EQ (r, -l);
    }

    // The worked figure: magnitude 2 at ratio 4 gives about 4.515 dB of reduction.
    Fet<T> fet;
    fet.setRatio (Fet<T>::ratio4);
    run (fet, T (2), T (2), 44100);
    EXPECT_NEAR (fet.getGainReduction(), -4.515, 0.001);
}

// The attack and release tables, measured from step responses: after t ms a fraction exp (k) of
// the step is left, with k = -1.00239348. At 48000 Hz the setters run before init.
struct Timing { std::int32_t type; float ms; };
constexpr double followerLog = double (-1.00239348f);

// The float follower's rounding over thousands of tiny steps drifts its time by up to about
// 0.2 %; the double one has no such drift.
template <typename T> constexpr double timeTolerance = 1.0e-8;
template <> constexpr double timeTolerance<float> = 3.0e-3;
constexpr float rates[] = { 44100.0f, 48000.0f };

// The time in ms that n steps leaving the given fraction imply, with the model's own factor 0.001
// (the single-precision value, which the double instance widens).
double impliedMs (double fractionLeft, int n, float rate)
{
    return followerLog * n / std::log (fractionLeft) / rate / double (0.001f);
}

int stepsFor (double ms, float rate)
{
    return std::max (1, int (std::ceil (ms * rate / 1000.0)));
}

template <typename T>
void prepare (Fet<T>& fet, float rate, Attack<T> attack, Release<T> release)
{
    fet.setRatio (Fet<T>::ratio4);
    fet.setAttack (attack);
    fet.setRelease (release);

    if (rate != 44100.0f)
        fet.init (rate);

    run (fet, T (0), T (0), int (rate)); // settles the ratio at silence
}

TYPED_TEST (VossikFet, AttackTimes)
{
    using T = TypeParam;
    const Timing attacks[] = { { 0, 10 }, { 1, 0.8 }, { 2, 0.67 }, { 3, 0.54 }, { 4, 0.41 },
                               { 5, 0.28 }, { 6, 0.15 }, { 7, 0.02 } };

    for (const auto rate : rates)
        for (const auto& a : attacks)
        {
            Fet<T> fet, instant;
            prepare (fet, rate, Attack<T> (a.type), Fet<T>::releaseInstant);
            prepare (instant, rate, Fet<T>::attackInstant, Fet<T>::releaseInstant);

            const int n = stepsFor (a.ms, rate);
            run (fet, T (4), T (4), n);
            run (instant, T (4), T (4), n);

            const double target = instant.getGainReduction();
            const double left = (target - fet.getGainReduction()) / target;
            EXPECT_NEAR (impliedMs (left, n, rate), a.ms, a.ms * timeTolerance<T>) << rate << " Hz, step " << a.type;
        }

    Fet<T> fet;
    prepare (fet, 48000.0f, Fet<T>::attackInstant, Fet<T>::releaseInstant);
    run (fet, T (4), T (4), 1);
    EXPECT_LT (fet.getGainReduction(), -9.0);
}

TYPED_TEST (VossikFet, ReleaseTimes)
{
    using T = TypeParam;
    const Timing releases[] = { { 0, 1100 }, { 1, 925 }, { 2, 750 }, { 3, 575 }, { 4, 400 },
                                { 5, 225 }, { 6, 50 } };

    for (const auto rate : rates)
        for (const auto& r : releases)
        {
            Fet<T> fet;
            prepare (fet, rate, Fet<T>::attackInstant, Release<T> (r.type));
            run (fet, T (4), T (4), 1);
            const double start = fet.getGainReduction();

            const int n = stepsFor (r.ms, rate);
            run (fet, T (0), T (0), n);
            const double left = fet.getGainReduction() / start;
            EXPECT_NEAR (impliedMs (left, n, rate), r.ms, r.ms * timeTolerance<T>) << rate << " Hz, step " << r.type;
        }

    Fet<T> fet;
    prepare (fet, 48000.0f, Fet<T>::attackInstant, Fet<T>::releaseInstant);
    run (fet, T (4), T (4), 1);
    run (fet, T (0), T (0), 1);
    EXPECT_EQ (fet.getGainReduction(), T (0));
}

// The saturation stage on the last ratio step: wet is the square root of the reduction's share
// of 6 dB, and the wet part is the followed tanh (m) / m factor. Other steps switch it off again.
TYPED_TEST (VossikFet, SaturationStage)
{
    using T = TypeParam;
    struct Case { double reductionDb, wet; };
    const Case cases[] = { { 3, std::sqrt (0.5) }, { 6.5, 1 }, { 12, 1 }, { 0.5, std::sqrt (0.5 / 6) } };

    for (const auto& c : cases)
    {
        const double level = std::pow (10.0, c.reductionDb / (1.0 - 1.0 / 16.0) / 20.0);
        Fet<T> fet;
        fet.setRatio (Fet<T>::ratio16Saturated);
        const auto [l, r] = run (fet, T (level), T (level), 44100);

        const double gain = std::pow (10.0, fet.getGainReduction() / 20.0);
        const double wet = (l / gain - level) / (std::tanh (level) - level);
        EXPECT_NEAR (fet.getGainReduction(), -c.reductionDb, 1.0e-4);
        EXPECT_NEAR (wet, c.wet, 1.0e-3) << c.reductionDb << " dB";
        EXPECT_EQ (l, r);

        fet.setRatio (Fet<T>::ratio20);
        const auto [plain, unused] = run (fet, T (level), T (level), 44100);
        const double plainGain = std::pow (10.0, fet.getGainReduction() / 20.0);
        EXPECT_NEAR (plain, level * plainGain, level * tolerance<T>);
    }
}

// A varying signal with settings that change every few samples, driven by a fixed seed.
template <typename T>
struct Scenario
{
    std::mt19937 random { 1234 };

    void configure (Fet<T>& fet, int block)
    {
        std::mt19937 r { std::uint32_t (block) };
        fet.setRatio (Ratio<T> (int (r() % 7)));
        fet.setAttack (Attack<T> (int (r() % 9)));
        fet.setRelease (Release<T> (int (r() % 8)));
        fet.setInput (T (int (r() % 25) - 6));
        fet.setOutput (T (int (r() % 13) - 6));
        fet.setSideChain (r() % 4 == 0);
    }

    T sample (int i)
    {
        std::uniform_real_distribution<double> noise (-0.2, 0.2);
        return T (1.5 * std::sin (i * 0.031) * std::sin (i * 0.0007) + noise (random));
    }
};

TYPED_TEST (VossikFet, MonoEqualsStereoAndReductionNeverPositive)
{
    using T = TypeParam;
    Fet<T> mono, stereo;
    Scenario<T> scenario;

    for (int i = 0; i < 40000; ++i)
    {
        if (i % 500 == 0)
        {
            scenario.configure (mono, i);
            scenario.configure (stereo, i);
        }

        const T x = scenario.sample (i);
        const T sideChain = T (2) * x;
        T m = x, l = x, r = x;
        mono.processMono (m, sideChain);
        stereo.processStereo (l, r, sideChain);

        ASSERT_TRUE (sameBits (m, l)) << i;
        ASSERT_TRUE (sameBits (m, r)) << i;
        ASSERT_TRUE (sameBits (mono.getGainReduction(), stereo.getGainReduction())) << i;
        ASSERT_LE (stereo.getGainReduction(), T (0)) << i;
    }
}

TEST (VossikFetPrecision, DoubleAgreesWithFloat)
{
    Fet<float> single;
    Fet<double> wide;
    Scenario<double> scenario;
    single.init (48000.0f);
    wide.init (48000.0f);
    double worst = 0;

    for (int i = 0; i < 40000; ++i)
    {
        if (i % 500 == 0)
        {
            Scenario<float>().configure (single, i);
            scenario.configure (wide, i);
        }

        const double x = scenario.sample (i);
        float l = float (x), r = float (-0.5 * x);
        double dl = double (l), dr = double (r);
        single.processStereo (l, r, float (x));
        wide.processStereo (dl, dr, double (float (x)));

        worst = std::max ({ worst, std::abs (l - dl) / (1.0 + std::abs (dl)), std::abs (r - dr) / (1.0 + std::abs (dr)) });
        ASSERT_NEAR (single.getGainReduction(), wide.getGainReduction(), 1.0e-3) << i;
    }

    // A float smoother stops moving (and then snaps) about 1e-5 short of its target, where the
    // double one still moves: the two instances agree to about that much.
    EXPECT_LT (worst, 1.0e-4);
}

// One non-finite sample (or two whose level overflows) must not leave the model broken: the
// follower holds its reduction for that sample, the other channel stays finite, and the model
// then runs on as one that never saw the sample.
TYPED_TEST (VossikFet, NonFiniteInputRecovers)
{
    using T = TypeParam;
    const T inf = std::numeric_limits<T>::infinity();
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const T huge = std::numeric_limits<T>::max();
    struct Case { T left, right, sideChain; bool sideChainOn; };
    const Case cases[] = {
        { nan, T (0.5), 0, false }, { T (0.5), inf, 0, false }, { -inf, -inf, 0, false },
        { huge, huge, 0, false },   { T (0.5), T (0.5), nan, true }, { T (0.5), T (0.5), inf, true },
    };

    for (const auto& c : cases)
    {
        Fet<T> fet, clean;

        for (auto* f : { &fet, &clean })
        {
            f->setRatio (Fet<T>::ratio16Saturated);
            f->setAttack (Fet<T>::attack0_8ms);
            f->setRelease (Fet<T>::release50ms);
            f->setSideChain (c.sideChainOn);
        }

        run (fet, T (3), T (3), 2000, T (3));
        run (clean, T (3), T (3), 2000, T (3));
        const T held = fet.getGainReduction();

        T l = c.left, r = c.right;
        fet.processStereo (l, r, c.sideChain);
        EXPECT_EQ (fet.getGainReduction(), held);

        if (std::isfinite (c.left))
            EXPECT_TRUE (std::isfinite (l));
        if (std::isfinite (c.right))
            EXPECT_TRUE (std::isfinite (r));

        T cl = T (3), cr = T (3);
        clean.processStereo (cl, cr, T (3));

        for (int i = 0; i < 20000; ++i)
        {
            const T x = T (2.5) * std::sin (T (i) * T (0.01));
            T a = x, b = -x, ca = x, cb = -x;
            fet.processStereo (a, b, x);
            clean.processStereo (ca, cb, x);
            ASSERT_TRUE (std::isfinite (a) && std::isfinite (b)) << i;
            ASSERT_TRUE (std::isfinite (fet.getGainReduction())) << i;

            if (i == 19999)
            {
                EXPECT_NEAR (a, ca, 1.0e-5);
                EXPECT_NEAR (fet.getGainReduction(), clean.getGainReduction(), 1.0e-4);
            }
        }
    }
}

// Steps outside the tables are ignored: the model keeps its previous setting.
TYPED_TEST (VossikFet, OutOfRangeStepsAreIgnored)
{
    using T = TypeParam;
    Fet<T> fet, reference;

    for (auto* f : { &fet, &reference })
    {
        f->setRatio (Fet<T>::ratio8);
        f->setAttack (Fet<T>::attack0_41ms);
        f->setRelease (Fet<T>::release225ms);
    }

    fet.setRatio (Ratio<T> (7));
    fet.setRatio (Ratio<T> (-1));
    fet.setAttack (Attack<T> (9));
    fet.setRelease (Release<T> (8));
    fet.setRelease (Release<T> (1 << 30));

    for (int i = 0; i < 20000; ++i)
    {
        const T x = T (3) * std::sin (T (i) * T (0.003));
        T a = x, b = x, ra = x, rb = x;
        fet.processStereo (a, b, T (0));
        reference.processStereo (ra, rb, T (0));
        ASSERT_TRUE (sameBits (a, ra)) << i;
    }
}

} // namespace
