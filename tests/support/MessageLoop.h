#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Runs the message loop until done() holds or timeoutMs pass, instead of sleeping for a guessed
    time; returns done(). Call on the message thread. */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return done();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}
