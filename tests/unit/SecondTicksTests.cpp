#include "platform/timing/SecondTicks.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
    using Ticks = platform::SecondTicks;
} // namespace

TEST (SecondTicks, WakingTheWallClocksTimerTicksOnlyOnceTheReadingHasReachedTheSecond)
{
    using Wake = Ticks::Wake;
    using Action = Ticks::WakeAction;
    const juce::int64 boundary = 1'790'000'000'000;

    const struct
    {
        Wake wake;
        juce::int64 now;
        Action expected;
    } cases[] = {
        { Wake::due, boundary, Action::tick }, // the kernel's timer, on the second
        { Wake::due, boundary + 40, Action::tick }, // a busy loop: late, shown at once
        { Wake::due, boundary - 1, Action::waitForTheSecond }, // a reading behind the kernel's clock
        { Wake::due, boundary - 1000, Action::waitForTheSecond }, // a reading stopped still: no spinning
        { Wake::due, boundary - 5000, Action::tick }, // the reading was set back: the new time now
        { Wake::clockSet, boundary - 86'400'000, Action::tick }, // set back a day: shown at once
        { Wake::clockSet, boundary + 3'600'000, Action::tick }, // or forward an hour
        { Wake::clockSet, boundary - 300, Action::tick }, // by less than a second
        { Wake::nothing, boundary, Action::sleepOn },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Ticks::actionOnWake (c.wake, c.now, boundary), c.expected) << (int) c.wake << " " << c.now - boundary;
}

TEST (SecondTicks, NextSecondIsTheFirstWholeSecondAfterAReading)
{
    const juce::int64 second = 1'790'000'000'000;

    const struct
    {
        juce::int64 now, expected;
    } cases[] = {
        { second, second + 1000 },
        { second + 1, second + 1000 },
        { second + 999, second + 1000 },
        { 0, 1000 },
        { -1, 0 }, // a clock set before 1970
        { -1000, 0 },
        { -1001, -1000 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Ticks::nextSecondAfter (c.now), c.expected) << c.now;
}

TEST (SecondTicks, OnTheFrameworksTimerTicksAreArmedJustAheadOfTheNextWholeSecond)
{
    struct Case
    {
        juce::int64 now;
        int expectedDelay;
    };

    const auto lead = Ticks::tickLeadMs;
    const juce::int64 second = 1'790'000'000'000; // a whole second of wall-clock time

    const Case cases[] = {
        { second, 1000 - lead }, // exactly on a boundary: the next one
        { second + 1, 999 - lead }, // just after a boundary
        { second + 500, 500 - lead },
        { second + 1000 - lead - 1, 1 }, // the timer is due in a millisecond
        { second + 1000 - lead, 1 }, // too late to arm ahead: at once, then wait
        { second + 999, 1 }, // just before a boundary
        { 0, 1000 - lead }, // the epoch itself
        { -1, 1 }, // a clock set before 1970
        { -1000, 1000 - lead },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Ticks::msUntilNextTick (c.now), c.expectedDelay) << c.now;
}

TEST (SecondTicks, OnTheFrameworksTimerATickJustBeforeItsSecondWaitsItOutAndOneEarlierArmsAgain)
{
    using Action = Ticks::TickAction;
    const juce::int64 boundary = 1'790'000'000'000;
    const auto lead = Ticks::tickLeadMs;

    const struct
    {
        juce::int64 now;
        Action expected;
    } cases[] = {
        { boundary - lead, Action::waitThenPaint }, // a punctual timer
        { boundary - lead - 1, Action::waitThenPaint }, // a reading a millisecond behind
        { boundary - 1, Action::waitThenPaint },
        { boundary - lead - 2, Action::rearm },
        { boundary - 900, Action::rearm },
        { boundary, Action::paint },
        { boundary + 3, Action::paint }, // a late timer paints at once
        { boundary - 5000, Action::paint }, // the clock was set back
    };

    for (const auto& c : cases)
        EXPECT_EQ (Ticks::tickActionFor (c.now, boundary), c.expected) << c.now - boundary;
}

TEST (SecondTicks, OnTheFrameworksTimerOnlyATickThatCameOnTimeKeepsItRunningOnceASecond)
{
    const juce::int64 boundary = 1'790'000'000'000;
    const auto lead = Ticks::tickLeadMs;
    const auto late = Ticks::maxTickLateMs;

    const struct
    {
        juce::int64 firedAt;
        bool onTime;
    } cases[] = {
        { boundary - lead, true },
        { boundary - lead - 1, true },
        { boundary - lead - 2, false },
        { boundary, true },
        { boundary + late, true },
        { boundary + late + 1, false }, // drifted: armed afresh
        { boundary + 400, false }, // a busy machine
        { boundary - 3'600'000, false }, // the clock was set forward
    };

    for (const auto& c : cases)
        EXPECT_EQ (Ticks::isOnTime (c.firedAt, boundary), c.onTime) << c.firedAt - boundary;
}

TEST (SecondTicks, ATickThatComesBeforeItsSecondWaitsForIt)
{
    const juce::int64 boundary = 1'790'000'000'000;

    const struct
    {
        juce::int64 now;
        bool early;
    } cases[] = {
        { boundary - 1, true }, // the timer ran ahead of the wall clock
        { boundary - 999, true },
        { boundary - 1000, true }, // still within the second it was armed in
        { boundary, false },
        { boundary + 300, false }, // late: the machine was busy
        { boundary - 5000, false }, // the clock was set back: show the new time
        { boundary + 86'400'000, false }, // or forward
    };

    for (const auto& c : cases)
        EXPECT_EQ (Ticks::isBeforeTick (c.now, boundary), c.early) << c.now - boundary;
}

//==============================================================================
namespace
{
    // Where each tick landed: the second shown, and how many wall-clock
    // milliseconds after it began (getNextSecond() is the one being shown until
    // the callback returns).
    struct Landings
    {
        explicit Landings (Ticks::Pacer pacer)
            : ticks ([this] { landed(); }, pacer)
        {
        }

        void landed()
        {
            const auto now = juce::Time::currentTimeMillis();
            seconds.push_back (Ticks::nextSecondAfter (now) - 1000);
            lateBy.push_back (now - ticks.getNextSecond());
        }

        Ticks ticks;
        std::vector<juce::int64> seconds, lateBy;
    };
} // namespace

// Each pacer, for real: one call in each second, as it begins. The bound on how
// late is generous (a loaded machine); the check that matters is that no
// second is shown early, twice or not at all.
TEST (SecondTicks, EachPacerCallsOnceInEverySecondAsItBegins)
{
    for (const auto pacer : { Ticks::Pacer::wallClock, Ticks::Pacer::timer })
    {
        SCOPED_TRACE (pacer == Ticks::Pacer::wallClock ? "the wall clock's timer" : "the framework's timer");
        Landings landings (pacer);
        landings.ticks.start();
        EXPECT_TRUE (landings.ticks.isRunning());
        ASSERT_TRUE (test::pumpUntil ([&] { return landings.seconds.size() >= 3; }, 6000));
        landings.ticks.stop();

        for (size_t i = 0; i < landings.seconds.size(); ++i)
        {
            const auto late = landings.lateBy[i];
            EXPECT_GE (late, 0) << "a second shown before it began";
            EXPECT_LT (late, 250) << "tick " << i;

            if (i > 0)
            {
                EXPECT_EQ (landings.seconds[i], landings.seconds[i - 1] + 1000) << "a second skipped or shown twice";
            }
        }

        const auto calls = landings.seconds.size();
        test::pumpMessages (1200);
        EXPECT_EQ (landings.seconds.size(), calls) << "called after stop()";
        EXPECT_FALSE (landings.ticks.isRunning());
    }
}
