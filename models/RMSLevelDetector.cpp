/*
 * Fills a ring, sized to the blocks in 300 ms, with each block's squared first-channel RMS level.
 */
#include "RMSLevelDetector.h"

#include <cstdint>

void RMSLevelDetector::initialize (float sampleRate, float blockSize, int)
{
    // 48 kHz, 512-sample blocks: 28.125, truncated to 28 entries; under 1 leaves the ring empty.
    const float length = (sampleRate * 300.0f) / (blockSize * 1000.0f);
    history.assign (static_cast<size_t> (static_cast<std::uint64_t> (length)), 0.0f);
    writeIndex = 0;
}

void RMSLevelDetector::addBlock (const juce::AudioBuffer<float>& block)
{
    const float level = block.getNumChannels() > 0 ? block.getRMSLevel (0, 0, block.getNumSamples())
                                                   : 0.0f;
    if (history.empty())
        return;

    history[writeIndex] = level * level;
    writeIndex = (writeIndex + 1) % history.size();
}
