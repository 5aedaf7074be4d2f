/*
 * Advances the Jiles-Atherton magnetisation one sample. hysteresisFunc computes the slope dM/dt
 * and leaves its intermediate values in member fields. NR reads those fields straight after each
 * call to build the slope's derivative, and takes Newton steps on a trapezoidal update between the
 * previous sample's slope and the current one.
 */
#include "HysteresisProcessing.h"

#include <cmath>

namespace
{
    double signOf (double x) noexcept
    {
        return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0);
    }
}

//==============================================================================
void HysteresisProcessing::setSampleRate (double rate)
{
    samplePeriod = 1.0 / rate;
    stepGain = samplePeriod / 1.9;
}

void HysteresisProcessing::setParameters (double newMs, double newA, double newC)
{
    Ms = newMs;
    a = newA;
    c = newC;
    k = 0.47875;
    // Resets k and maxMagnetisation to fixed values on every call.
    maxMagnetisation = 20.0;

    oneMinusC = 1.0 - c;

    // The cached products include alpha, which is not set here, so a change to alpha needs another
    // setParameters call.
    const auto msOverA = Ms / a;
    alphaMsOverA = msOverA * alpha;
    cMsOverA = c * msOverA;
    cAlphaMsOverA = cMsOverA * alpha;
    cAlphaMsOverA2 = cAlphaMsOverA / a;
    cAlpha2MsOverA2 = cAlphaMsOverA2 * alpha;
}

void HysteresisProcessing::resetHistory() noexcept
{
    prevM = 0.0;
    prevH = 0.0;
    prevHd = 0.0;
}

//==============================================================================
double HysteresisProcessing::hysteresisFunc (double M, double H, double Hd)
{
    langevinArg = (alpha * M + H) / a;
    const auto q = langevinArg;

    cothArg = 1.0 / std::tanh (q);
    // Near q = 0, coth(q) and 1/q both grow without bound, so series values are used instead. For
    // example, q = 0.0005 gives q/3 for the Langevin value and 1/3 for its slope.
    smallArg = q < 0.001 && q > -0.001;

    const auto langevin = smallArg ? q / 3.0 : cothArg - 1.0 / q;
    anhystDiff = Ms * langevin - M;

    // delta is 0 only for a NaN Hd, which fails both tests.
    const auto delta = Hd >= 0.0 ? 1.0 : (Hd < 0.0 ? -1.0 : 0.0);
    // The irreversible term is kept only when the direction of anhystDiff matches the direction of
    // the field.
    const auto deltaM = signOf (anhystDiff) == delta ? 1.0 : 0.0;

    langevinSlope = smallArg ? 1.0 / 3.0 : 1.0 / (q * q) - cothArg * cothArg + 1.0;

    irreversibleGate = oneMinusC * deltaM;
    irreversibleDenom = oneMinusC * delta * k - alpha * anhystDiff;

    const auto irreversible = irreversibleGate * anhystDiff / irreversibleDenom;
    const auto reversible = cMsOverA * langevinSlope;
    reversibleDenom = 1.0 - cAlphaMsOverA * langevinSlope;

    return (irreversible + reversible) * Hd / reversibleDenom;
}

double HysteresisProcessing::NR (double H, double Hd)
{
    auto M = prevM;
    // This call also overwrites the scratch fields; the first step's call overwrites them again.
    const auto slopePrev = hysteresisFunc (prevM, prevH, prevHd);

    if (numIterations < 1)
        return M;

    // Newton steps are taken in groups of four, without a convergence test.
    for (int stepsTaken = 0; stepsTaken < numIterations; stepsTaken += 4)
    {
        for (int step = 0; step < 4; ++step)
        {
            const auto slope = hysteresisFunc (M, H, Hd);
            const auto q = langevinArg;

            const auto langevinCurvature = smallArg ? q * -0.13333333333333333
                                                    : 2.0 * cothArg * (cothArg * cothArg - 1.0) - 2.0 / (q * q * q);

            const auto anhystDerivative = alphaMsOverA * langevinSlope - 1.0;
            const auto dIrreversible = irreversibleGate * (anhystDerivative / irreversibleDenom
                                                           + anhystDerivative * anhystDiff * alpha / (irreversibleDenom * irreversibleDenom));

            const auto dSlope = (langevinCurvature * cAlphaMsOverA2 + dIrreversible) * Hd / reversibleDenom
                              + slope * langevinCurvature * cAlpha2MsOverA2 / reversibleDenom;

            // The Newton step divides the residual by its derivative with respect to M, which is 1
            // - stepGain x dSlope.
            const auto residual = M - prevM - (slopePrev + slope) * stepGain;
            M = M - residual / (1.0 - stepGain * dSlope);
        }
    }

    return M;
}
