#pragma once

#include "TimeConstants.h"

namespace Vossik::Detail
{
namespace
{

/* One-pole smoother that snaps to its target as soon as a step gives back the value of two steps
   before, i.e. once the value has stopped moving. The owner keeps the target and passes it to
   each step. Used by the compressor model on whichever thread runs it. */
template <typename T>
class Smoother final
{
public:
    Smoother (T sampleRate, T smoothingTimeMs, T initialValue, T timeConstant)
        : fs (sampleRate), timeMs (smoothingTimeMs), current (initialValue), timeConstantLog (timeConstant)
    {
        update();
    }

    virtual void setSampleRate (T newSampleRate)
    {
        fs = newSampleRate;
        update();
    }

    T step (T target)
    {
        const T next = current + (target - current) * coef;

        if (next == previous)
        {
            previous = target;
            current = target;
        }
        else
        {
            previous = current;
            current = next;
        }

        return current;
    }

    T fs;
    T timeMs;
    T coef = T (1);
    T current;
    T previous = T (1);
    T timeConstantLog;

private:
    // Recomputes the coefficient and primes previous so that the next step is an ordinary one.
    void update()
    {
        coef = coefficientFor (timeMs, fs, timeConstantLog);
        previous = current == T (0) ? T (1) : -current;
    }
};

} // namespace
} // namespace Vossik::Detail
