#pragma once

#include <cmath>

namespace Vossik::Detail
{
namespace
{

/* The constants of the one-pole coefficient rule. They are single-precision values in both
   instances; the double instance widens them, so both instances start from the same numbers. */
constexpr float followerTimeConstantLog = -1.00239348f; // ln 0.367: 36.7 % of a step left after t
constexpr float smootherTimeConstantLog = -4.605f;      // 1 % of a step left after t
constexpr float secondsPerMillisecond   = 0.001f;

/* One-pole coefficient for a time of timeMs milliseconds at the sample rate fs: 1 for a time of 0,
   otherwise 1 - exp (k / ((t * 0.001) * fs)), evaluated in T in exactly this order. */
template <typename T>
T coefficientFor (T timeMs, T fs, T timeConstantLog)
{
    if (timeMs == T (0))
        return T (1);

    return T (1) - std::exp (timeConstantLog / ((timeMs * T (secondsPerMillisecond)) * fs));
}

} // namespace
} // namespace Vossik::Detail
