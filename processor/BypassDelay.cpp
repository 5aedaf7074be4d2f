/*
 * Keeps one circular line per channel, all sharing one write position. Each block is written in,
 * and when replacing, every sample is swapped for the one written delay samples earlier.
 */
#include "BypassDelay.h"

void BypassDelay::prepare (int numChannels, int maximumDelay)
{
    // A power of two longer than the largest delay: positions wrap with a mask.
    const auto length = juce::nextPowerOfTwo (juce::jmax (1, maximumDelay + 1));
    lines.setSize (juce::jmax (1, numChannels), length);
    mask = length - 1;
    reset();
}

void BypassDelay::reset() noexcept
{
    lines.clear();
    writePosition = 0;
}

void BypassDelay::process (juce::AudioBuffer<float>& buffer, int delay, bool replace) noexcept
{
    if (mask == 0)
        return;

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = juce::jmin (buffer.getNumChannels(), lines.getNumChannels());
    // With maximumDelay 100 the lines are 128 long and mask is 127, so delays clamp to 0..127.
    delay = juce::jlimit (0, mask, delay);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* line = lines.getWritePointer (channel);
        auto* data = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto position = writePosition + i;
            // Written before the read, so a delay of 0 gives back the sample itself.
            line[position & mask] = data[i];

            if (replace)
                data[i] = line[(position - delay) & mask];
        }
    }

    writePosition = (writePosition + numSamples) & mask;
}
