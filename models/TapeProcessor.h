#pragma once

#include "DoublePrecisionFilter.h"
#include "TapeTypeProcessor.h"

#include <array>

/** The tape colour stage: all ten tape models, one of them run per block (both the new and the
    previous one, crossfaded over one block, after a change), then a 10 Hz high-pass.

    Constructed with the processor; prepare() runs from its preparation, setOversampling() and
    process() from its per-block call on the audio thread. The processor writes currentIndex
    (0 to 9) between setOversampling() and process().
*/
class TapeProcessor
{
public:
    TapeProcessor();
    ~TapeProcessor();

    void prepare (double sampleRate, int samplesPerBlock);
    void setOversampling (int os);
    void process (juce::AudioBuffer<float>& buffer);

    /** The latency in host-rate samples of the selected model (see
        TapeTypeProcessor::getLatencyInSamples). */
    int getLatencyInSamples() const noexcept;

    /** True when all ten models run with their impulse responses. */
    bool areImpulseResponsesInUse() const noexcept;

    /** Waits, at most timeout, until all ten models run with their impulse responses, calling
        step() between checks (see ImpulseResponseLoader::waitUntilInUse). */
    bool waitForImpulseResponses (const std::function<void()>& step,
                                  std::chrono::milliseconds timeout = std::chrono::seconds (20)) const;

    //==============================================================================
    // Index order: (type, speed) = (0,0) (1,0) (2,0) (3,0) (4,0) (0,1) (1,1) (2,1) (3,1) (4,1).
    std::array<TapeTypeProcessor, 10> typeProcessors;
    std::array<TapeTypeProcessor*, 10> typeProcessorTable {};

    int currentIndex = 0;
    int previousIndex = 0;

    juce::AudioBuffer<float> crossfadeBuffer;
    // In double precision: at high rates its poles lie very close to 1 (see DoublePrecisionFilter).
    DoublePrecisionFilter highPass;

private:
    JUCE_DECLARE_NON_COPYABLE (TapeProcessor)
};
