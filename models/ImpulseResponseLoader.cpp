/*
 * Loads are made under a mutex so the queue gets one request at a time. waitUntilInUse polls a
 * condition, calling an optional step between checks, until it holds or a deadline passes.
 */
#include "ImpulseResponseLoader.h"

#include <thread>

void ImpulseResponseLoader::load (juce::dsp::Convolution& convolution, const void* data, size_t size,
                                  juce::dsp::Convolution::Stereo stereo)
{
    const std::lock_guard<std::mutex> lock (requestLock);
    convolution.loadImpulseResponse (data, size, stereo, juce::dsp::Convolution::Trim::no, 0,
                                     juce::dsp::Convolution::Normalise::no);
}

bool ImpulseResponseLoader::waitUntilInUse (const std::function<bool()>& inUse, const std::function<void()>& step,
                                            std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    while (! inUse())
    {
        // The deadline is checked before step(), so a zero timeout returns false without stepping.
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        if (step)
            step();

        // This check skips the 2 ms pause once a step has made inUse() true.
        if (! inUse())
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return true;
}
