#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace platform
{
    /** Calls back on the message thread as each whole second of the wall clock
        begins, for a clock face to show it.

        On Linux the wall clock itself wakes the process: a CLOCK_REALTIME timerfd
        armed for the next whole second, with TFD_TIMER_ABSTIME, in the message
        loop's poll() set. It is armed with TFD_TIMER_CANCEL_ON_SET, so setting the
        clock (by hand, by NTP stepping it, after a resume) ends the wait at once:
        the new time is shown then, and the next second of the new time is armed.
        Nothing sleeps on the message thread.

        Elsewhere it runs on juce::Timer, whose waits are counted in whole
        milliseconds and end a moment late: the timer is armed a little ahead
        of the second and the rest is waited out (Pacer::timer).
    */
    class SecondTicks final
    {
    public:
        /** What wakes the ticks: the wall clock's own timer where the system has
            one, otherwise the framework's timer. Tests may ask for the timer.
        */
        enum class Pacer
        {
            wallClock,
            timer
        };

        explicit SecondTicks (std::function<void()> onSecond, Pacer pacer = bestPacer());
        ~SecondTicks();

        void start();
        void stop();
        bool isRunning() const noexcept;

        /** The wall-clock time, in milliseconds, of the second the next call is for. */
        juce::int64 getNextSecond() const noexcept { return nextSecondMs; }

        /** The wall clock's own timer where there is one (Linux). */
        static Pacer bestPacer() noexcept;

        //==============================================================================
        /** The wall-clock time of the first whole second after a reading. */
        static juce::int64 nextSecondAfter (juce::int64 millisSinceEpoch) noexcept;

        /** Whether a wake-up meant for the second at boundaryMs came before it by
            the wall clock's reading: the reading and the timer may disagree, and
            painting then would show the old second again. A clock set back by
            more than a second is no early wake-up: the new time is shown at once.
        */
        static bool isBeforeTick (juce::int64 nowMs, juce::int64 boundaryMs) noexcept;

        /** What woke the wall clock's timer. */
        enum class Wake
        {
            due, // its time came
            clockSet, // the clock was set while it waited
            nothing // woken for nothing (read before anything was there)
        };

        /** What to do on waking: show the second and arm the next, wait the rest
            of this one out, or go back to sleep.
        */
        enum class WakeAction
        {
            tick,
            waitForTheSecond,
            sleepOn
        };

        static WakeAction actionOnWake (Wake wake, juce::int64 nowMs, juce::int64 boundaryMs) noexcept;

        //==============================================================================
        /** How far ahead of the second the framework's timer is armed. Its timers
            count whole milliseconds and reach the message thread a moment after
            they fire; armed a little early, the tick waits out the rest itself,
            to the microsecond, and shows the new second as it begins.
        */
        static constexpr int tickLeadMs = 2;

        /** How long to wait from a reading until the timer for the next whole
            second is due: tickLeadMs before it, and at least a millisecond.
        */
        static int msUntilNextTick (juce::int64 millisSinceEpoch) noexcept;

        /** What the framework's timer does at a reading: tick, wait out the few
            milliseconds left and then tick, or (earlier than the lead) arm again.
        */
        enum class TickAction
        {
            paint,
            waitThenPaint,
            rearm
        };

        static TickAction tickActionFor (juce::int64 nowMs, juce::int64 boundaryMs) noexcept;

        /** Whether the framework's timer that fired at firedAtMs, for the second at
            boundaryMs, came on time: from the lead before it to maxTickLateMs after.
            Only then is it left running once a second, since re-arming it costs
            the framework's timer thread a wake-up each time.
        */
        static bool isOnTime (juce::int64 firedAtMs, juce::int64 boundaryMs) noexcept;

        static constexpr int maxTickLateMs = 0;

    private:
        class Source;
        class TimerSource;
        class WallClockSource;

        void arm();
        void fire();

        std::function<void()> onSecond;
        std::unique_ptr<Source> source;
        juce::int64 nextSecondMs = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SecondTicks)
    };
} // namespace platform
