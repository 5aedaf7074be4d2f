/*
 * Evaluates a fifth-degree polynomial of linear gain, narrowed to float and clamped to 0..1, as
 * the needle position.
 */
#include "processor/NeedleCurve.h"

#include <cmath>

double NeedleCurve::polynomial (double g)
{
    auto p = 0.3941142 * g + 0.000265126;
    p = 1.47376 * g * g + p;
    p = -2.784559 * std::pow (g, 3.0) + p;
    p = 3.744436 * std::pow (g, 4.0) + p;
    p = -1.828593 * std::pow (g, 5.0) + p;
    return p;
}

float NeedleCurve::needleFromGain (double g)
{
    const auto r = (float) polynomial (g);
    return r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
}

float NeedleCurve::atNoReduction()
{
    // A reduction of 0 dB plus the offset gives a gain of 10^(-0.2/20), about 0.977.
    return needleFromGain (std::pow (10.0, (0.0 + offsetDb) / 20.0));
}
