#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

/** An IIR filter per channel (up to two) with coefficients and state in double precision, run on
    float audio: one coefficient set shared by the channels, each channel with its own state.

    For low corners at high sample rates, where the poles lie very close to 1: in single precision
    the rounded coefficients move the response near DC and the rounded state leaves a lasting
    offset after the signal stops. Prepared on the preparing thread; process() and
    processSample() run on the audio thread without allocating.
*/
class DoublePrecisionFilter
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<double>;

    DoublePrecisionFilter();

    /** Sets up the channels' filters on the shared coefficients and clears their state. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears the state of every channel. */
    void reset() noexcept;

    /** Filters each channel of the block in place (channels beyond two are left alone). */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** Filters one sample of the given channel (0 or 1). */
    float processSample (size_t channel, float x) noexcept
    {
        return static_cast<float> (filters[channel].processSample (static_cast<double> (x)));
    }

    /** The coefficient set that the channels share; assign a design to it, then prepare(). */
    Coefficients::Ptr state;

private:
    std::array<juce::dsp::IIR::Filter<double>, 2> filters;
};
