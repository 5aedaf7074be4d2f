#pragma once

#include "HysteresisProcessing.h"

#include <cstddef>

/** Runs the hysteresis of the two channels of a stereo tape model in lock step: both solvers
    advance together, sample by sample, with the arithmetic of the two channels in the two lanes
    of a double vector (tanh is still called once per channel), so that the processor works on
    both dependency chains at once. Every output sample and the solvers' state come out bit for
    bit as two separate TapeTypeProcessor::applyHysteresis calls leave them, including the reuse
    of a repeated solve and the handling of non-finite fields.

    Called on the audio thread from TapeTypeProcessor::process; allocates nothing.
*/
class HysteresisLockStep
{
public:
    /** True when the two solvers can be run in lock step: both use HysteresisProcessing::NR with
        the same number of iterations (their parameters and sample periods may differ). */
    static bool canRunTogether (const HysteresisProcessing& left, const HysteresisProcessing& right) noexcept;

    /** Runs the two channels through their solvers, in place; both hold numSamples samples.
        Behaves as applyHysteresis on each channel; returns true when either met a non-finite
        field. The solvers must satisfy canRunTogether().
    */
    static bool apply (HysteresisProcessing& left, HysteresisProcessing& right,
                       float* leftSamples, float* rightSamples, size_t numSamples) noexcept;
};
