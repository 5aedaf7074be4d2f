#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** How long a test waits for a state it needs before it gives up. Generous: it matters only when
    the state never comes, and a loaded or sanitized machine may take its time. */
constexpr int waitLimitMs = 30 * 1000;

/** Calls waitABit() until done() holds or timeoutMs pass, instead of sleeping for a guessed time;
    returns done(). done() is asked first, so a state that holds already costs no wait. */
inline bool waitUntil (const std::function<bool()>& done, const std::function<void()>& waitABit,
                       int timeoutMs = waitLimitMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return done();

        waitABit();
    }

    return true;
}

/** Runs the message loop until done() holds or timeoutMs pass; returns done(). Call on the
    message thread. */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = waitLimitMs)
{
    return waitUntil (done, [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }, timeoutMs);
}

/** Runs the message loop until every message posted so far has been delivered, and the messages
    that those post in turn, a few generations deep (an asynchronous notification whose handler
    posts another): each generation ends with a marker posted behind it, so this does not depend
    on how fast the machine is. Returns false if the markers did not come through in time. Call on
    the message thread. */
inline bool deliverPostedMessages (int generations = 8)
{
    for (int i = 0; i < generations; ++i)
    {
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });

        if (! pumpUntil ([delivered] { return *delivered; }))
            return false;
    }

    return true;
}
