#pragma once

#include <cmath>

/** Jiles-Atherton magnetic hysteresis of tape, advanced one sample per call: the new
    magnetisation M is found from an implicit update of dM/dt, solved with a fixed number of
    Newton-Raphson steps. All maths in double precision.

    Owned by a TapeTypeProcessor, which reads and writes several fields directly; used on the
    audio thread inside the owner's per-block call, and set up from its preparation.
*/
class HysteresisProcessing
{
public:
    using Solver = double (HysteresisProcessing::*) (double H, double Hd);

    /** Solves one sample: returns the new magnetisation for field H and its derivative Hd. */
    double NR (double H, double Hd);

    /** The Jiles-Atherton slope dM/dt; leaves its intermediate values in the scratch fields. */
    double hysteresisFunc (double M, double H, double Hd);

    void setSampleRate (double rate);
    void setParameters (double newMs, double newA, double newC);

    /** The owner's check of a solve M, before it becomes history and audio; previousM is the
        magnetisation of the sample before. Every solving path of the owner goes through here.

        - NaN, infinite or beyond maxMagnetisation in magnitude (either sign): 0.
        - Beyond solveBound x Ms in magnitude: the solve did not settle on a physical
          magnetisation (at the host rate a hard drive can make the fixed Newton steps land at
          several times Ms, a spike far above the saturated level); the magnetisation stays at
          previousM.
        - Otherwise M as it is, bit for bit.
    */
    double limitSolve (double M, double previousM) const noexcept
    {
        if (! (std::abs (M) <= maxMagnetisation))
            return 0.0;

        return std::abs (M) <= solveBound * Ms ? M : previousM;
    }

    /** The largest magnetisation, in multiples of Ms, that a solve may give. Solves of music at
        any drive up to 12 dB stay within it at every oversampling factor. */
    static constexpr double solveBound = 2.0;

    /** Returns the carried state (prevM, prevH, prevHd) to rest, e.g. after a non-finite sample. */
    void resetHistory() noexcept;

    //==============================================================================
    int numIterations = 0;
    Solver solver = &HysteresisProcessing::NR;

    double samplePeriod = 1.0 / 48000.0;
    double stepGain = samplePeriod / 1.9;

    double Ms = 1.0;
    double a = 0.25;
    double alpha = 0.0016;
    double k = 0.47875;
    double c = 0.17;
    double maxMagnetisation = 20.0;

    double oneMinusC = 0.83;
    double alphaMsOverA = 0.0064;
    double cMsOverA = 0.68;
    double cAlphaMsOverA = 0.001088;
    double cAlphaMsOverA2 = 0.004352;
    double cAlpha2MsOverA2 = 6.9632e-06;

    double prevM = 0.0;
    double prevH = 0.0;
    double prevHd = 0.0;

    // Scratch values of the last hysteresisFunc call, read by NR right after it.
    double langevinArg = 0.0;
    double anhystDiff = 0.0;
    double langevinSlope = 0.0;
    double irreversibleGate = 0.0;
    double irreversibleDenom = 0.0;
    double reversibleDenom = 0.0;
    double cothArg = 0.0;
    bool smallArg = false;
};
