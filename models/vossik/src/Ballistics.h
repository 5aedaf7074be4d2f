#pragma once

#include "TimeConstants.h"

namespace Vossik::Detail
{
namespace
{

/* Two-rate follower: moves towards a rising input with the attack coefficient and towards a
   falling one with the release coefficient; an equal input or one that is not a number leaves it
   where it is. A plain record, stepped by the compressor model on whichever thread runs it. */
template <typename T>
struct Ballistics
{
    Ballistics (T sampleRate, T attackTimeMs, T releaseTimeMs, T initialState, T timeConstant)
        : fs (sampleRate), attackMs (attackTimeMs), releaseMs (releaseTimeMs),
          state (initialState), timeConstantLog (timeConstant)
    {
        setSampleRate (sampleRate);
    }

    void setSampleRate (T newSampleRate)
    {
        fs = newSampleRate;
        attackCoef = coefficientFor (attackMs, fs, timeConstantLog);
        releaseCoef = coefficientFor (releaseMs, fs, timeConstantLog);
    }

    void setAttack (T timeMs)
    {
        attackMs = timeMs;
        attackCoef = coefficientFor (attackMs, fs, timeConstantLog);
    }

    void setRelease (T timeMs)
    {
        releaseMs = timeMs;
        releaseCoef = coefficientFor (releaseMs, fs, timeConstantLog);
    }

    T step (T input)
    {
        if (input > state)
            state = state + (input - state) * attackCoef;
        else if (input < state)
            state = state + (input - state) * releaseCoef;

        return state;
    }

    T fs;
    T attackMs;
    T releaseMs;
    T attackCoef = T (1);
    T releaseCoef = T (1);
    T state;
    T timeConstantLog;
};

} // namespace
} // namespace Vossik::Detail
