#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <vector>

/** Keeps the squared RMS level of each of the most recent blocks, as many as fit into 300 ms.

    initialize() runs on the preparing thread and may allocate; addBlock() runs on the audio
    thread and never allocates.
*/
class RMSLevelDetector
{
public:
    /** Sizes the ring for the rate and block size and clears it. The third argument is unused. */
    void initialize (float sampleRate, float blockSize, int);

    /** Stores the squared RMS level of the block's first channel and advances the ring. */
    void addBlock (const juce::AudioBuffer<float>& block);

    const std::vector<float>& getHistory() const noexcept  { return history; }
    size_t getWriteIndex() const noexcept                   { return writeIndex; }

private:
    size_t writeIndex = 0;
    std::vector<float> history;
};
