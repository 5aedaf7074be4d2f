/*
 * Runs float audio through two double-precision IIR filters that share one coefficient set. The
 * constructor and prepare() point both filters at state, prepare() sets each up as one mono
 * channel and clears it, and process() widens each sample to double, filters it and rounds it
 * back.
 */
#include "DoublePrecisionFilter.h"

DoublePrecisionFilter::DoublePrecisionFilter()
    : state (new Coefficients())
{
    for (auto& filter : filters)
        filter.coefficients = state;
}

void DoublePrecisionFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (auto& filter : filters)
    {
        // Pointed at state again because assigning a new design replaces the pointer that the
        // filters took earlier.
        filter.coefficients = state;
        filter.prepare ({ spec.sampleRate, spec.maximumBlockSize, 1 });
    }

    reset();
}

void DoublePrecisionFilter::reset() noexcept
{
    for (auto& filter : filters)
        filter.reset();
}

void DoublePrecisionFilter::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto numChannels = juce::jmin (block.getNumChannels(), filters.size());
    const auto numSamples = block.getNumSamples();

    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        auto* data = block.getChannelPointer (channel);
        auto& filter = filters[channel];

        for (size_t i = 0; i < numSamples; ++i)
            data[i] = static_cast<float> (filter.processSample (static_cast<double> (data[i])));
    }
}
