#pragma once

#include "Ballistics.h"
#include "Saturator.h"
#include "Smoother.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vossik::Detail
{
namespace
{

/* The compressor itself: level detector, hard-knee gain computer at a fixed 0 dB threshold,
   gain-reduction follower and the level-dependent tanh saturation stage. Works on one stereo
   sample at a time, in place; called by the implementation Fet on whichever thread runs it. */
template <typename T>
class CompressorStereo final
{
public:
    CompressorStereo() = default;

    virtual void setSampleRate (float sampleRate)
    {
        const auto rate = T (sampleRate);
        follower.setSampleRate (rate);
        saturationFollower.setSampleRate (rate);
        saturationSmoother.setSampleRate (rate);
        ratioSmoother.setSampleRate (rate);
        thresholdSmoother.setSampleRate (rate);
    }

    // Steps 3 to 11 of the per-sample kernel: detector, gain computer, follower, saturation and
    // the reduction gain. left and right arrive after the input gain.
    void process (T& left, T& right, T sideChain)
    {
        const T d = sideChainOn ? std::abs (sideChain) : (std::abs (right) + std::abs (left)) * T (0.5);
        const T x = d < floorLinear ? floorDb : T (20) * std::log10 (d);

        const T th = thresholdSmoother.step (threshold);
        const T q = ratioSmoother.step (ratio);
        const T slope = T (1) - T (1) / q;
        const T r = -std::min (T (0), (th - x) * slope);

        // A level that is not finite (a non-finite sample, or two samples whose sum overflows)
        // would leave the follower non-finite for good: the follower holds its state instead.
        const T a = d <= std::numeric_limits<T>::max() ? follower.step (r) : follower.state;
        gainReduction = -a;

        if (saturationOn)
        {
            const T amount = (std::max (saturationReference, gainReduction) / saturationReference) * T (100) * saturationScale;
            const T m = (std::abs (right) + std::abs (left)) * T (0.5);
            const T s = saturationSmoother.step (amount / T (100));
            const T wet = std::sqrt (s);

            T y = m;
            saturator.process (y);
            const T f = y / m; // not a number when m is 0: the follower then keeps its state
            const T c = saturationFollower.step (f);

            left = left * (T (1) - wet) + (c * left) * wet;
            right = right * (T (1) - wet) + (c * right) * wet;
        }

        // The reduction often holds still (no reduction, or a settled one): its gain is only
        // recomputed for a new value, and is the same gain as before for an old one.
        if (! (a == lastReduction))
        {
            lastReduction = a;
            lastReductionGain = std::pow (T (10), a / T (-20));
        }

        left = left * lastReductionGain;
        right = right * lastReductionGain;
    }

    T ratio = T (1);
    T threshold = T (0);
    T gainReduction = T (0);
    bool saturationOn = true;
    T saturationScale = T (0);
    T saturationReference = T (-6);
    bool sideChainOn = false;
    T floorDb = T (-96);
    T floorLinear = std::pow (T (10), floorDb / T (20));

    Ballistics<T> follower { T (44100), T (0), T (0), T (0), T (followerTimeConstantLog) };
    Saturator<T> saturator;
    Ballistics<T> saturationFollower { T (44100), T (0), T (1), T (1), T (followerTimeConstantLog) };
    Smoother<T> saturationSmoother { T (44100), T (20), T (0), T (smootherTimeConstantLog) };
    Smoother<T> ratioSmoother { T (44100), T (20), T (1), T (smootherTimeConstantLog) };
    Smoother<T> thresholdSmoother { T (44100), T (20), T (0), T (smootherTimeConstantLog) };

private:
    T lastReduction = T (0);
    T lastReductionGain = T (1);
};

} // namespace
} // namespace Vossik::Detail
