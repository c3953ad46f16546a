#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace test
{
    /** Runs the message loop for a while, so that posted messages, timers and
        asynchronous updates get their turn.
    */
    void pumpMessages (int milliseconds);

    /** Pumps messages until the condition holds or the bound runs out. */
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 10000);
} // namespace test
