#pragma once

#include "ImpulseResponseDesign.h"

#include <juce_graphics/juce_graphics.h>

namespace irgen
{

/** Draws the magnitude responses of the ten quantised impulse responses (left channel solid,
    right channel dashed), speed 0 and speed 1 side by side, on a log frequency axis in dB
    relative to each channel's gain at 1 kHz; the legend gives each file's gain at 1 kHz.
    Called on the tool's main thread. */
juce::Image drawResponsePlot (const std::vector<ImpulseResponseFormat>& formats,
                              const std::vector<std::vector<std::vector<int32_t>>>& responses);

/** The magnitude in dB of one quantised channel at the given frequencies. */
std::vector<double> getMagnitudeDb (const std::vector<int32_t>& samples, int bitsPerSample,
                                    double sampleRate, const std::vector<double>& frequencies);

/** The gain in dB of one quantised channel at 1 kHz. */
double getGainAt1kHzDb (const std::vector<int32_t>& samples, int bitsPerSample, double sampleRate);

} // namespace irgen
