#include "HysteresisLockStep.h"
#include "TapeTypeProcessor.h"

#include <cmath>
#include <cstring>

#if defined (__SSE2__) || defined (_M_X64) || (defined (_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define TARROCK_HYSTERESIS_SSE2 1
#else
 #define TARROCK_HYSTERESIS_SSE2 0
#endif

namespace
{
#if TARROCK_HYSTERESIS_SSE2
    /** Two doubles: lane 0 is the left channel, lane 1 the right. Every operation is the IEEE
        double operation of each lane, exactly as the scalar code rounds it. */
    struct Lanes { __m128d v; };

    /** A per-lane condition: all bits set where true. */
    struct Mask { __m128d v; };

    inline Lanes both (double x) noexcept                     { return { _mm_set1_pd (x) }; }
    inline Lanes lanes (double l, double r) noexcept         { return { _mm_set_pd (r, l) }; }
    inline double leftLane (Lanes x) noexcept                 { return _mm_cvtsd_f64 (x.v); }
    inline double rightLane (Lanes x) noexcept                { return _mm_cvtsd_f64 (_mm_unpackhi_pd (x.v, x.v)); }

    inline Lanes operator+ (Lanes a, Lanes b) noexcept        { return { _mm_add_pd (a.v, b.v) }; }
    inline Lanes operator- (Lanes a, Lanes b) noexcept        { return { _mm_sub_pd (a.v, b.v) }; }
    inline Lanes operator* (Lanes a, Lanes b) noexcept        { return { _mm_mul_pd (a.v, b.v) }; }
    inline Lanes operator/ (Lanes a, Lanes b) noexcept        { return { _mm_div_pd (a.v, b.v) }; }

    // Ordered comparisons: false for NaN, as in scalar code.
    inline Mask operator<  (Lanes a, Lanes b) noexcept        { return { _mm_cmplt_pd (a.v, b.v) }; }
    inline Mask operator>  (Lanes a, Lanes b) noexcept        { return { _mm_cmpgt_pd (a.v, b.v) }; }
    inline Mask operator>= (Lanes a, Lanes b) noexcept        { return { _mm_cmpge_pd (a.v, b.v) }; }
    inline Mask operator== (Lanes a, Lanes b) noexcept        { return { _mm_cmpeq_pd (a.v, b.v) }; }
    inline Mask operator&  (Mask a, Mask b) noexcept          { return { _mm_and_pd (a.v, b.v) }; }

    inline bool leftLane (Mask m) noexcept                    { return (_mm_movemask_pd (m.v) & 1) != 0; }
    inline bool rightLane (Mask m) noexcept                   { return (_mm_movemask_pd (m.v) & 2) != 0; }
    inline bool allLanes (Mask m) noexcept                    { return _mm_movemask_pd (m.v) == 3; }

    inline Lanes select (Mask m, Lanes ifTrue, Lanes ifFalse) noexcept
    {
        return { _mm_or_pd (_mm_and_pd (m.v, ifTrue.v), _mm_andnot_pd (m.v, ifFalse.v)) };
    }

    /** True when the two sets of values are equal bit for bit in both lanes. */
    template <size_t N>
    bool sameBits (const Lanes (&a)[N], const Lanes (&b)[N]) noexcept
    {
        auto equal = _mm_set1_epi32 (-1);

        for (size_t i = 0; i < N; ++i)
            equal = _mm_and_si128 (equal, _mm_cmpeq_epi32 (_mm_castpd_si128 (a[i].v), _mm_castpd_si128 (b[i].v)));

        return _mm_movemask_epi8 (equal) == 0xffff;
    }

    inline bool sameBits (Lanes a, Lanes b) noexcept
    {
        return _mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_castpd_si128 (a.v), _mm_castpd_si128 (b.v))) == 0xffff;
    }
#else
    struct Lanes { double l, r; };
    struct Mask { bool l, r; };

    inline Lanes both (double x) noexcept                     { return { x, x }; }
    inline Lanes lanes (double l, double r) noexcept         { return { l, r }; }
    inline double leftLane (Lanes x) noexcept                 { return x.l; }
    inline double rightLane (Lanes x) noexcept                { return x.r; }

    inline Lanes operator+ (Lanes a, Lanes b) noexcept        { return { a.l + b.l, a.r + b.r }; }
    inline Lanes operator- (Lanes a, Lanes b) noexcept        { return { a.l - b.l, a.r - b.r }; }
    inline Lanes operator* (Lanes a, Lanes b) noexcept        { return { a.l * b.l, a.r * b.r }; }
    inline Lanes operator/ (Lanes a, Lanes b) noexcept        { return { a.l / b.l, a.r / b.r }; }

    inline Mask operator<  (Lanes a, Lanes b) noexcept        { return { a.l < b.l, a.r < b.r }; }
    inline Mask operator>  (Lanes a, Lanes b) noexcept        { return { a.l > b.l, a.r > b.r }; }
    inline Mask operator>= (Lanes a, Lanes b) noexcept        { return { a.l >= b.l, a.r >= b.r }; }
    inline Mask operator== (Lanes a, Lanes b) noexcept        { return { a.l == b.l, a.r == b.r }; }
    inline Mask operator&  (Mask a, Mask b) noexcept          { return { a.l && b.l, a.r && b.r }; }

    inline bool leftLane (Mask m) noexcept                    { return m.l; }
    inline bool rightLane (Mask m) noexcept                   { return m.r; }
    inline bool allLanes (Mask m) noexcept                    { return m.l && m.r; }

    inline Lanes select (Mask m, Lanes ifTrue, Lanes ifFalse) noexcept
    {
        return { m.l ? ifTrue.l : ifFalse.l, m.r ? ifTrue.r : ifFalse.r };
    }

    template <size_t N>
    bool sameBits (const Lanes (&a)[N], const Lanes (&b)[N]) noexcept
    {
        return std::memcmp (a, b, sizeof (a)) == 0;
    }

    inline bool sameBits (Lanes a, Lanes b) noexcept
    {
        return std::memcmp (&a, &b, sizeof (a)) == 0;
    }
#endif

    /** The two solvers' parameters, one lane each. */
    struct Parameters
    {
        Parameters (const HysteresisProcessing& l, const HysteresisProcessing& r) noexcept
            : alpha (lanes (l.alpha, r.alpha)), a (lanes (l.a, r.a)), Ms (lanes (l.Ms, r.Ms)), k (lanes (l.k, r.k)),
              oneMinusC (lanes (l.oneMinusC, r.oneMinusC)),
              alphaMsOverA (lanes (l.alphaMsOverA, r.alphaMsOverA)),
              cMsOverA (lanes (l.cMsOverA, r.cMsOverA)),
              cAlphaMsOverA (lanes (l.cAlphaMsOverA, r.cAlphaMsOverA)),
              cAlphaMsOverA2 (lanes (l.cAlphaMsOverA2, r.cAlphaMsOverA2)),
              cAlpha2MsOverA2 (lanes (l.cAlpha2MsOverA2, r.cAlpha2MsOverA2)),
              stepGain (lanes (l.stepGain, r.stepGain)),
              fieldRateGain (lanes (1.8 / l.samplePeriod, 1.8 / r.samplePeriod))
        {}

        Lanes alpha, a, Ms, k, oneMinusC, alphaMsOverA, cMsOverA, cAlphaMsOverA, cAlphaMsOverA2, cAlpha2MsOverA2;
        Lanes stepGain, fieldRateGain;
    };

    /** The intermediate values of the last slope evaluation (HysteresisProcessing's scratch). */
    struct Scratch
    {
        Lanes langevinArg, cothArg, anhystDiff, langevinSlope, irreversibleGate, irreversibleDenom, reversibleDenom;
        Mask smallArg;
    };

    /** HysteresisProcessing::hysteresisFunc on both lanes, operation for operation. */
    inline Lanes slope (const Parameters& p, Lanes M, Lanes H, Lanes Hd, Scratch& s) noexcept
    {
        const auto zero = both (0.0), one = both (1.0), minusOne = both (-1.0);

        s.langevinArg = (p.alpha * M + H) / p.a;
        const auto q = s.langevinArg;

        s.cothArg = one / lanes (std::tanh (leftLane (q)), std::tanh (rightLane (q)));
        s.smallArg = (q < both (0.001)) & (q > both (-0.001));

        const auto langevin = select (s.smallArg, q / both (3.0), s.cothArg - one / q);
        s.anhystDiff = p.Ms * langevin - M;

        const auto delta = select (Hd >= zero, one, select (Hd < zero, minusOne, zero));
        const auto sign = select (s.anhystDiff > zero, one, select (s.anhystDiff < zero, minusOne, zero));
        const auto deltaM = select (sign == delta, one, zero);

        s.langevinSlope = select (s.smallArg, both (1.0 / 3.0), one / (q * q) - s.cothArg * s.cothArg + one);

        s.irreversibleGate = p.oneMinusC * deltaM;
        s.irreversibleDenom = p.oneMinusC * delta * p.k - p.alpha * s.anhystDiff;

        const auto irreversible = s.irreversibleGate * s.anhystDiff / s.irreversibleDenom;
        const auto reversible = p.cMsOverA * s.langevinSlope;
        s.reversibleDenom = one - p.cAlphaMsOverA * s.langevinSlope;

        return (irreversible + reversible) * Hd / s.reversibleDenom;
    }

    /** The last slope that a solve evaluated: its inputs (M, H, Hd), its result and the scratch
        values it left. A slope depends on nothing else, so the same inputs bit for bit give the
        same result and scratch again. */
    struct SlopeMemo
    {
        Lanes inputs[3] {};
        Lanes slope {};
        Scratch scratch {};
        bool valid = false;
    };

    /** HysteresisProcessing::NR on both lanes, operation for operation, with two shortcuts that
        change no bit:
        - once a Newton step leaves M unchanged bit for bit in both lanes, every further step
          would repeat it exactly, so the remaining steps are left out;
        - the slope at the previous sample is taken from the memo when its inputs are the ones
          that the last step of the previous solve used (as they are once M has settled).
    */
    inline Lanes solve (const Parameters& p, int numIterations, Lanes prevM, Lanes prevH, Lanes prevHd,
                        Lanes H, Lanes Hd, Scratch& s, SlopeMemo& memo) noexcept
    {
        const auto one = both (1.0), two = both (2.0);

        auto M = prevM;
        const Lanes previousInputs[3] { prevM, prevH, prevHd };
        Lanes slopePrev;

        if (memo.valid && sameBits (previousInputs, memo.inputs))
        {
            slopePrev = memo.slope;
            s = memo.scratch;
        }
        else
        {
            slopePrev = slope (p, prevM, prevH, prevHd, s);
        }

        if (numIterations < 1)
            return M;

        auto lastStepM = M, lastSlope = slopePrev;
        bool settled = false;

        for (int stepsTaken = 0; stepsTaken < numIterations && ! settled; stepsTaken += 4)
        {
            for (int step = 0; step < 4 && ! settled; ++step)
            {
                const auto slopeNow = slope (p, M, H, Hd, s);
                const auto q = s.langevinArg;

                const auto langevinCurvature = select (s.smallArg, q * both (-0.13333333333333333),
                                                       two * s.cothArg * (s.cothArg * s.cothArg - one) - two / (q * q * q));

                const auto anhystDerivative = p.alphaMsOverA * s.langevinSlope - one;
                const auto dIrreversible = s.irreversibleGate * (anhystDerivative / s.irreversibleDenom
                                                                 + anhystDerivative * s.anhystDiff * p.alpha / (s.irreversibleDenom * s.irreversibleDenom));

                const auto dSlope = (langevinCurvature * p.cAlphaMsOverA2 + dIrreversible) * Hd / s.reversibleDenom
                                  + slopeNow * langevinCurvature * p.cAlpha2MsOverA2 / s.reversibleDenom;

                const auto residual = M - prevM - (slopePrev + slopeNow) * p.stepGain;
                const auto nextM = M - residual / (one - p.stepGain * dSlope);

                settled = sameBits (nextM, M);
                lastStepM = M;
                lastSlope = slopeNow;
                M = nextM;
            }
        }

        memo.inputs[0] = lastStepM;
        memo.inputs[1] = H;
        memo.inputs[2] = Hd;
        memo.slope = lastSlope;
        memo.scratch = s;
        memo.valid = true;
        return M;
    }

    /** Leaves one lane of the scratch values in a solver, as its own last solve would. */
    template <typename LaneOf>
    void storeScratch (HysteresisProcessing& h, const Scratch& s, LaneOf lane) noexcept
    {
        h.langevinArg = lane (s.langevinArg);
        h.cothArg = lane (s.cothArg);
        h.anhystDiff = lane (s.anhystDiff);
        h.langevinSlope = lane (s.langevinSlope);
        h.irreversibleGate = lane (s.irreversibleGate);
        h.irreversibleDenom = lane (s.irreversibleDenom);
        h.reversibleDenom = lane (s.reversibleDenom);
    }
}

//==============================================================================
bool HysteresisLockStep::canRunTogether (const HysteresisProcessing& left, const HysteresisProcessing& right) noexcept
{
    return left.solver == &HysteresisProcessing::NR
        && right.solver == &HysteresisProcessing::NR
        && left.numIterations == right.numIterations;
}

bool HysteresisLockStep::apply (HysteresisProcessing& left, HysteresisProcessing& right,
                                float* leftSamples, float* rightSamples, size_t numSamples) noexcept
{
    jassert (canRunTogether (left, right));

    const Parameters p (left, right);
    const auto numIterations = left.numIterations;

    auto prevM = lanes (left.prevM, right.prevM);
    auto prevH = lanes (left.prevH, right.prevH);
    auto prevHd = lanes (left.prevHd, right.prevHd);

    // A solve depends only on the history, the field and its derivative, so when both lanes
    // repeat the last solve's inputs bit for bit its result is taken again; otherwise both lanes
    // are solved, which gives a repeating lane the same bits as taking its result again.
    Lanes lastInputs[5] {};
    auto lastSolve = both (0.0);
    bool haveLastSolve = false;

    Scratch scratch {};
    SlopeMemo memo;
    bool scratchToStore = false;
    bool metNonFiniteField = false;

    const auto storeState = [&]
    {
        left.prevM = leftLane (prevM);
        right.prevM = rightLane (prevM);
        left.prevH = leftLane (prevH);
        right.prevH = rightLane (prevH);
        left.prevHd = leftLane (prevHd);
        right.prevHd = rightLane (prevHd);

        if (scratchToStore)
        {
            storeScratch (left, scratch, [] (Lanes x) { return leftLane (x); });
            storeScratch (right, scratch, [] (Lanes x) { return rightLane (x); });
            left.smallArg = leftLane (scratch.smallArg);
            right.smallArg = rightLane (scratch.smallArg);
            scratchToStore = false;
        }
    };

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto H = lanes (static_cast<double> (leftSamples[i]), static_cast<double> (rightSamples[i]));
        const auto Hd = p.fieldRateGain * (H - prevH) - both (0.8) * prevHd;

        // x - x is 0 exactly when x is finite.
        if (! allLanes (((H - H) == both (0.0)) & ((Hd - Hd) == both (0.0))))
        {
            // Rare: a channel met a non-finite field. Each channel takes this sample on its own.
            storeState();
            const auto leftMet = TapeTypeProcessor::applyHysteresis (left, leftSamples + i, 1);
            const auto rightMet = TapeTypeProcessor::applyHysteresis (right, rightSamples + i, 1);
            metNonFiniteField = metNonFiniteField || leftMet || rightMet;

            prevM = lanes (left.prevM, right.prevM);
            prevH = lanes (left.prevH, right.prevH);
            prevHd = lanes (left.prevHd, right.prevHd);
            haveLastSolve = false;
            continue;
        }

        const Lanes inputs[5] { prevM, prevH, prevHd, H, Hd };

        if (! haveLastSolve || ! sameBits (inputs, lastInputs))
        {
            lastSolve = solve (p, numIterations, prevM, prevH, prevHd, H, Hd, scratch, memo);
            std::memcpy (lastInputs, inputs, sizeof (inputs));
            haveLastSolve = true;
            scratchToStore = true;
        }

        const auto leftM = left.limitSolve (leftLane (lastSolve), leftLane (prevM));
        const auto rightM = right.limitSolve (rightLane (lastSolve), rightLane (prevM));

        prevM = lanes (leftM, rightM);
        prevH = H;
        prevHd = Hd;
        leftSamples[i] = static_cast<float> (leftM);
        rightSamples[i] = static_cast<float> (rightM);
    }

    storeState();
    return metNonFiniteField;
}
