#include "platform/x11/FrameworkEventReading.h"
#include "platform/x11/ReadingTurns.h"
#include "support/MessagePump.h"
#include "support/StandInWindowManager.h"
#include "support/VirtualDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

// After gtest, whose names X11's macros would take.
#include "platform/x11/ConfigureCoalescing.h"

#include <X11/Xatom.h>

TEST (ReadingTurn, EndsAfterItsEventsOrItsTimeAndAlwaysTakesOne)
{
    using platform::ReadingTurn;

    const struct
    {
        int events;
        double milliseconds;
        bool over;
    } cases[] = {
        { 0, 0.0, false },
        { 0, 1000.0, false }, // a turn that took nothing yet takes one, however late
        { 1, 0.0, false },
        { ReadingTurn::mostEvents - 1, ReadingTurn::mostMilliseconds - 0.01, false },
        { ReadingTurn::mostEvents, 0.0, true },
        { 1, ReadingTurn::mostMilliseconds, true },
        { 2, 250.0, true }, // an event answered with slow round trips
    };

    for (const auto& c : cases)
        EXPECT_EQ (ReadingTurn::isOver (c.events, c.milliseconds), c.over) << c.events << " events in " << c.milliseconds << " ms";
}

//==============================================================================
namespace
{
    XEvent configureOf (::Window window, int x)
    {
        XEvent event {};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.event = event.xconfigure.window = window;
        event.xconfigure.x = x;
        return event;
    }

    XEvent propertyOf (::Window window)
    {
        XEvent event {};
        event.xproperty.type = PropertyNotify;
        event.xproperty.window = window;
        return event;
    }
} // namespace

TEST (ConfigureCoalescing, EachWindowsLatestWordIsHandledAndTheRestWaitOutTheirGap)
{
    using platform::ConfigureCoalescing;
    constexpr auto gap = ConfigureCoalescing::leastGapMs;
    constexpr ::Window a = 0x100, b = 0x200;

    struct Step
    {
        XEvent event;
        double atMs;
        bool passes;
    };

    const struct
    {
        const char* what;
        std::vector<Step> steps;
        double turnEndsAtMs;
        bool queueEmpty;
        std::vector<int> putBack; // the x of each configure due back at the head
    } cases[] = {
        { "a lone one passes", { { configureOf (a, 1), 0, true } }, 1, false, {} },
        { "other events always pass", { { configureOf (a, 1), 0, true }, { propertyOf (a), 1, true }, { propertyOf (a), 2, true } }, 3, false, {} },
        { "within the gap the latest is kept, and goes back once the queue is empty",
          { { configureOf (a, 1), 0, true }, { configureOf (a, 2), 1, false }, { propertyOf (a), 2, true }, { configureOf (a, 3), 3, false } },
          4,
          true,
          { 3 } },
        { "while the storm goes on it waits out its gap", { { configureOf (a, 1), 0, true }, { configureOf (a, 2), 1, false } }, gap - 1, false, {} },
        { "and goes back once the gap is over", { { configureOf (a, 1), 0, true }, { configureOf (a, 2), 1, false } }, gap, false, { 2 } },
        { "after the gap the next one passes at once", { { configureOf (a, 1), 0, true }, { configureOf (a, 2), gap, true } }, gap, false, {} },
        { "windows do not share a gap",
          { { configureOf (a, 1), 0, true }, { configureOf (b, 10), 1, true }, { configureOf (b, 11), 2, false }, { configureOf (a, 2), 3, false } },
          4,
          true,
          { 11, 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ConfigureCoalescing coalescing;

        for (const auto& step : c.steps)
            EXPECT_EQ (coalescing.passes (step.event, step.atMs), step.passes) << "at " << step.atMs << " ms";

        std::vector<int> putBack;

        for (const auto& event : coalescing.endTurn (c.turnEndsAtMs, c.queueEmpty))
            putBack.push_back (event.xconfigure.x);

        EXPECT_EQ (putBack, c.putBack);
    }
}

TEST (ConfigureCoalescing, AReaderWithNothingElseTakesTheLatestBackAndThatStartsAGap)
{
    platform::ConfigureCoalescing coalescing;
    ASSERT_TRUE (coalescing.passes (configureOf (0x100, 1), 0));
    ASSERT_FALSE (coalescing.passes (configureOf (0x100, 2), 1));
    ASSERT_FALSE (coalescing.passes (configureOf (0x100, 3), 2));

    XEvent event {};
    EXPECT_FALSE (coalescing.takeKept (0x200, event, 3));
    ASSERT_TRUE (coalescing.takeKept (0x100, event, 3));
    EXPECT_EQ (event.xconfigure.x, 3);
    EXPECT_FALSE (coalescing.keepsAny());

    // Handed over, it starts a gap of its own.
    EXPECT_FALSE (coalescing.passes (configureOf (0x100, 4), 3 + platform::ConfigureCoalescing::leastGapMs - 1));
    EXPECT_TRUE (coalescing.passes (configureOf (0x100, 5), 3 + platform::ConfigureCoalescing::leastGapMs));
}

//==============================================================================
namespace
{
    /** Another client, on a thread and a connection of its own, flooding a
        window a round a millisecond: property changes, configure
        events sent to it and real moves one pixel right and back (no window
        manager runs), until stopped or its time is up, where it moves the
        window twice, to `finalX`, and changes the property once more.
    */
    class Flood final
    {
    public:
        Flood (::Window target, int startX, int y, int finalXIn, double seconds)
            : window (target),
              finalX (finalXIn)
        {
            flooder = std::thread ([this, startX, y, seconds] { run (startX, y, seconds); });
        }

        ~Flood() { stop(); }

        void stop()
        {
            stopRequested = true;

            if (flooder.joinable())
                flooder.join();
        }

        std::atomic<int> rounds { 0 };
        std::atomic<bool> running { true };

    private:
        void run (int startX, int y, double seconds)
        {
            auto* display = XOpenDisplay (nullptr);
            const auto property = XInternAtom (display, "_TALVORIN_TEST_FLOOD", False);
            const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

            while (! stopRequested && juce::Time::getMillisecondCounterHiRes() < end)
            {
                for (long i = 0; i < 32; ++i)
                    XChangeProperty (display, window, property, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&i), 1);

                for (int i = 0; i < 4; ++i)
                {
                    auto event = configureOf (window, startX);
                    event.xconfigure.y = y;
                    XSendEvent (display, window, False, StructureNotifyMask, &event);
                }

                XMoveWindow (display, window, startX + (rounds % 2), y);

                if (++rounds % 16 == 0)
                    XSync (display, False);

                // Still many times what a window manager's request loop sends,
                // and within what the instrumented build can read at all.
                std::this_thread::sleep_for (std::chrono::microseconds (roundPauseUs));
            }

            // Within one gap, and not the last event: what comes after the
            // last move must not bury it.
            running = false;
            XMoveWindow (display, window, finalX - 1, y);
            XMoveWindow (display, window, finalX, y);
            const long last = 0;
            XChangeProperty (display, window, property, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&last), 1);
            XSync (display, False);
            XCloseDisplay (display);
        }

        static constexpr int roundPauseUs = 1000;

        const ::Window window;
        const int finalX;
        std::atomic<bool> stopRequested { false };
        std::thread flooder;
    };
} // namespace

TEST (FrameworkEventReading, TheLoopServesItsMessagesWhileAnotherClientFloodsTheWindowAndTheLastMoveCounts)
{
    test::useVirtualDisplay();

    // Longer than any wait below: a message served only once it is over fails.
    constexpr double floodSeconds = 6.0;
    constexpr int waitMs = 3000;

    juce::Component window;
    window.setBounds (100, 120, 200, 50);
    window.setOpaque (true);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return window.isShowing(); }));
    test::pumpMessages (200);

    const platform::FrameworkEventReading reading;
    Flood flood (test::nativeWindowOf (window), 100, 120, 300, floodSeconds);
    ASSERT_TRUE (test::pumpUntil ([&] { return flood.rounds > 16; }, waitMs));

    // Posted to the framework's message queue, as every quit is.
    std::atomic<bool> served { false };
    juce::MessageManager::callAsync ([&] { served = true; });
    const auto posted = juce::Time::getMillisecondCounterHiRes();
    test::pumpUntil ([&] { return served.load(); }, waitMs);
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - posted;

    EXPECT_TRUE (served);
    EXPECT_TRUE (flood.running) << "served only once the flood had ended";
    EXPECT_LT (tookMs, waitMs) << "served " << tookMs << " ms after it was posted";

    // The flood's last move is the window's place, whatever was coalesced.
    flood.stop();
    EXPECT_TRUE (test::pumpUntil ([&] { return window.getScreenPosition().x == 300; }, waitMs)) << "still at " << window.getScreenPosition().toString();
}
