#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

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

/** Runs the message loop until every message posted so far has been delivered (a message posted
    now has come through), or timeoutMs pass; returns whether it came through. Call on the
    message thread. */
inline bool deliverPostedMessages (int timeoutMs = 10000)
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return pumpUntil ([delivered] { return delivered->load(); }, timeoutMs);
}
