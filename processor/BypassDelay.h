#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A circular delay line per channel that keeps the recent input of the processor, so that a
    bypassed block (main power off, or the host's bypass) can leave as the input delayed by the
    latency the processor reports: bypassed and processed tracks stay aligned.

    Sized by prepare() on the preparing thread; process() runs on the audio thread and neither
    allocates nor locks.
*/
class BypassDelay
{
public:
    /** Allocates room for delays up to maximumDelay samples and clears the history. */
    void prepare (int numChannels, int maximumDelay);

    /** Clears the history (the delayed signal starts from silence). */
    void reset() noexcept;

    /** Records the buffer's samples; when replace is true, also overwrites each sample with the
        input of delay samples before (delay is limited to getMaximumDelay()). Channels beyond the
        prepared ones are left alone; before prepare() nothing happens.
    */
    void process (juce::AudioBuffer<float>& buffer, int delay, bool replace) noexcept;

    int getMaximumDelay() const noexcept  { return mask; }

private:
    juce::AudioBuffer<float> lines;
    int mask = 0;
    int writePosition = 0;
};
