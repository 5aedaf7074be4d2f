#pragma once

#include "CompressorStereo.h"

namespace Vossik::Detail
{
namespace
{

/* The implementation object behind Vossik::Compressor::Fet: the stereo compressor plus the
   smoothed input, output and side-chain gains. Holds all of the model's state; the public class
   owns one and forwards every call to it. One thread at a time (the audio thread while running). */
template <typename T>
class Fet final
{
public:
    Fet() = default;

    // Processes x in place as both channels of a stereo sample.
    virtual void processMonoSample (T& x, T sideChain)
    {
        T y = x;
        processStereoSample (x, y, sideChain);
    }

    void processStereoSample (T& left, T& right, T sideChain)
    {
        // Works on copies: the caller's samples could alias the model's fields as far as the
        // compiler knows, which would make it store and reload them after every step.
        T l = left, r = right;

        if (stereo.sideChainOn)
            sideChain = sideChain * sideChainGainSmoother.step (sideChainGain);

        const T g = inputGainSmoother.step (inputGain);
        l = l * g;
        r = r * g;

        stereo.process (l, r, sideChain);

        const T out = outputGainSmoother.step (outputGain);
        left = l * out;
        right = r * out;
    }

    CompressorStereo<T> stereo;
    T inputGain = T (1);
    Smoother<T> inputGainSmoother { T (44100), T (20), T (1), T (smootherTimeConstantLog) };
    T outputGain = T (1);
    Smoother<T> outputGainSmoother { T (44100), T (20), T (1), T (smootherTimeConstantLog) };
    T sideChainGain = T (1);
    Smoother<T> sideChainGainSmoother { T (44100), T (20), T (1), T (smootherTimeConstantLog) };
};

} // namespace
} // namespace Vossik::Detail
