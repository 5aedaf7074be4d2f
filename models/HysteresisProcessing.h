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

    /** The owner's check of a solve, before it becomes history and audio: a result that is NaN,
        infinite or beyond maxMagnetisation in magnitude (either sign) gives 0. Every solving
        path of the owner goes through here.
    */
    double limitSolve (double M) const noexcept     { return std::abs (M) <= maxMagnetisation ? M : 0.0; }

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
