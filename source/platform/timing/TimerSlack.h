#pragma once

#include <cstdint>

namespace platform
{
    /** How long after a whole second of the wall clock the long timers wake
        the loop: after the face's tick, which calls them itself when it can.
    */
    constexpr int64_t longTimersAfterTheSecondMs = 5;

    /** When the message loop is to wake for a framework timer that is due at
        dueMs (CLOCK_MONOTONIC milliseconds), given how far the wall clock is
        ahead of the monotonic one (wallMinusMonotonicMs).

        A timer with a period of a second or more waits for the next whole
        second of the wall clock at or after it is due (and a few milliseconds
        more), when the clock face's tick wakes the loop anyway and calls the
        timers that are due (Timer::callPendingTimersSynchronously): one wake-up
        serves both, as GLib's g_timeout_add_seconds() lines its timers up.
        Such timers (the top-level windows' focus poll every 1.7 s, say) come
        up to a second late and never early, which the framework allows: it
        promises no less than the period, and no precision. Shorter timers wake
        the loop when they are due.
    */
    inline int64_t timerWakeMs (int64_t dueMs, int periodMs, int64_t wallMinusMonotonicMs) noexcept
    {
        constexpr int64_t second = 1000;

        if (periodMs < second)
            return dueMs;

        const auto wall = dueMs + wallMinusMonotonicMs;
        const auto intoSecond = ((wall % second) + second) % second;
        return dueMs + (intoSecond == 0 ? 0 : second - intoSecond) + longTimersAfterTheSecondMs;
    }
} // namespace platform
