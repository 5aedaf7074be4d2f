#pragma once

#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <functional>
#include <mutex>

/** The one background thread on which every tape model of the process loads its impulse
    response: a juce::dsp::ConvolutionMessageQueue that lives while any model holds it (through
    juce::SharedResourcePointer), instead of one loading thread per convolution.

    The queue takes requests from one thread at a time, so the models' load requests are made
    under a lock; they come from the threads that construct the models. A convolution's prepare()
    carries out every load still queued on the calling thread, so a model that has been prepared
    uses its response from then on.
*/
class ImpulseResponseLoader
{
public:
    ImpulseResponseLoader() = default;

    /** The queue to construct a juce::dsp::Convolution with. */
    juce::dsp::ConvolutionMessageQueue& getQueue() noexcept  { return queue; }

    /** Requests that the convolution load a whole embedded WAV file, untrimmed and unnormalised. */
    void load (juce::dsp::Convolution& convolution, const void* data, size_t size,
               juce::dsp::Convolution::Stereo stereo);

    /** Waits, at most timeout, until inUse() is true: checks first, then calls step() (for
        example a silent block through whatever owns the models, or a new preparation) and
        checks again, pausing briefly between steps. Returns inUse()'s last answer. Used by the
        offline renderer, the tests and the benchmarks, on their own thread. */
    static bool waitUntilInUse (const std::function<bool()>& inUse, const std::function<void()>& step,
                                std::chrono::milliseconds timeout = std::chrono::seconds (20));

private:
    juce::dsp::ConvolutionMessageQueue queue;
    std::mutex requestLock;

    JUCE_DECLARE_NON_COPYABLE (ImpulseResponseLoader)
};
