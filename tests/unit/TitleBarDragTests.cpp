#include "platform/x11/TitleBarDrag.h"
#include "support/MessagePump.h"
#include "support/StandInWindowManager.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

namespace
{
    using Facts = platform::TitleBarDrag::WindowManagerFacts;

    // Drives the window's native peer as the framework's X11 code does, with the
    // server's pointer where the event says: the framework's drag reads it live.
    struct Pointer
    {
        // Keeps references, so the window and the window manager must outlive it.
        Pointer (juce::Component& w, test::StandInWindowManager& m)
            : window (w),
              wm (m)
        {}

        // `at` is relative to the window. The server's pointer and the global modifiers are set
        // before the event goes in, because code that handles the event may read either of them
        // instead of the event's own values.
        void send (juce::Point<float> at, juce::ModifierKeys buttons)
        {
            // The server wants a position on the screen: with the window at (200, 150), a point at
            // x = 100 puts the pointer at x = 300.
            wm.warpPointer (wm.serverPosition (window) + at.roundToInt());
            juce::ModifierKeys::currentModifiers = buttons;
            // Each event is stamped 20 ms after the one before, however fast the test runs.
            window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                                at,
                                                buttons,
                                                juce::MouseInputSource::defaultPressure,
                                                juce::MouseInputSource::defaultOrientation,
                                                time += 20);
        }

        void press (juce::Point<float> at) { send (at, juce::ModifierKeys::leftButtonModifier); }
        // Sends the same as press(): the framework takes it as movement because the button is
        // already down.
        void moveTo (juce::Point<float> at) { send (at, juce::ModifierKeys::leftButtonModifier); }
        void release (juce::Point<float> at) { send (at, {}); }

        juce::Component& window;
        test::StandInWindowManager& wm;
        juce::int64 time = juce::Time::currentTimeMillis();
    };

    struct TitleBarDragTest : public ::testing::Test
    {
        void SetUp() override
        {
            test::useVirtualDisplay();
            window.setBounds (200, 150, 400, 150);
            window.setVisible (true);
            // The server handles the move and the mapping in its own time, and the tests compare
            // exact screen positions. If the window never gets there, the assertion fails and the
            // test's body is not run.
            ASSERT_TRUE (test::pumpUntil ([&] { return wm.pump() && wm.serverPosition (window) == juce::Point<int> (200, 150); }));
        }

        // The modifiers are global to the process, so a button left down by a test that stopped
        // early would carry over into the next one.
        void TearDown() override { juce::ModifierKeys::currentModifiers = {}; }

        // A point of the title bar, clear of the close button.
        juce::Point<float> onTitleBar() const { return { 100.0f, (float) window.getTitleBarHeight() / 2.0f }; }

        // The order of these three matters: `drag` is built on `window`, so it comes after it and
        // is destroyed before it.
        test::StandInWindowManager wm;
        juce::DocumentWindow window { "Probe", juce::Colours::black, juce::DocumentWindow::closeButton, true };
        platform::TitleBarDrag drag { window };
    };
} // namespace

//==============================================================================
TEST (TitleBarDragRule, AsksOnlyARunningWindowManagerThatListsTheMove)
{
    // The two ids must both be there and be equal, and the list must hold the exact name. The last
    // row has two empty ids, which compare as equal, so comparing them is not enough without
    // asking whether they exist.
    const struct
    {
        Facts facts;
        bool asks;
    } cases[] = {
        { { 0x400001u, 0x400001u, { "_NET_WM_MOVERESIZE" } }, true },
        { { 0x400001u, 0x400001u, { "_NET_WM_STATE", "_NET_WM_MOVERESIZE", "_NET_ACTIVE_WINDOW" } }, true },
        { { 0x400001u, 0x400001u, { "_NET_WM_STATE", "_NET_MOVERESIZE_WINDOW" } }, false }, // not the same message
        { { 0x400001u, 0x400001u, {} }, false },
        { { 0x400001u, 0x000123u, { "_NET_WM_MOVERESIZE" } }, false }, // the manager has gone
        { { 0x400001u, std::nullopt, { "_NET_WM_MOVERESIZE" } }, false },
        { { std::nullopt, std::nullopt, { "_NET_WM_MOVERESIZE" } }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (platform::TitleBarDrag::windowManagerMoves (c.facts), c.asks) << c.facts.supported.joinIntoString (",");
}

TEST (TitleBarDragRule, AWindowThatTrailedAllThroughTheMoveCatchesUp)
{
    using Trails = std::vector<juce::Point<int>>;

    // A catch-up needs a trail that held steady to the end. In the first row it wavers by one
    // pixel, from 20 to 21, and still counts; a jump from 20 to 80 or to 45 gives no catch-up.
    // With no trail seen on the way, the final one must match the movement missed, as (10, 7) does
    // and (40, 7) does not. A steady trail of 400 is too large. An empty `expected` is the point
    // (0, 0), which leaves the window where it is.
    const struct
    {
        const char* what;
        Trails whileMoving;
        juce::Point<int> finalTrail, missed, expected;
    } cases[] = {
        { "fvwm3: started where the pointer was", { { 20, 15 }, { 20, 15 }, { 21, 15 } }, { 20, 15 }, { 10, 7 }, { 20, 15 } },
        { "followed from the press", { { 0, 0 }, { 0, 0 } }, { 0, 0 }, { 10, 7 }, {} },
        { "snapped to an edge at the end", { { 20, 15 }, { 20, 15 } }, { 80, 15 }, { 10, 7 }, {} },
        { "held back along the way", { { 20, 15 }, { 45, 15 } }, { 45, 15 }, { 10, 7 }, {} },
        { "too quick to be seen: the movement missed", {}, { 10, 7 }, { 10, 7 }, { 10, 7 } },
        { "too quick to be seen, and placed otherwise", {}, { 40, 7 }, { 10, 7 }, {} },
        { "more than a catch-up", { { 400, 0 } }, { 400, 0 }, { 10, 7 }, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (platform::TitleBarDrag::catchUp (c.whileMoving, c.finalTrail, c.missed), c.expected) << c.what;
}

TEST_F (TitleBarDragTest, ADragIsHandedToAWindowManagerThatMovesWindows)
{
    // Announced before the press, so the list is in place when the drag begins.
    wm.announce ({ "_NET_SUPPORTED", "_NET_WM_MOVERESIZE" });
    Pointer pointer (window, wm);

    pointer.press (onTitleBar());
    pointer.moveTo (onTitleBar() + juce::Point<float> (60.0f, 40.0f));
    pointer.moveTo (onTitleBar() + juce::Point<float> (90.0f, 50.0f));

    ASSERT_TRUE (test::pumpUntil ([&] { return wm.pump() && ! wm.moveResizeRequests.empty(); }));
    // Leaves time for a second request to arrive, which the count below would then show.
    test::pumpMessages (100);
    wm.pump();

    // Once, from where the button went down: the window manager moves it from there.
    ASSERT_EQ (wm.moveResizeRequests.size(), 1u);
    const auto& request = wm.moveResizeRequests.front();
    // The window's left edge plus the point pressed, 300 in all; the later moves, to 360 and 390,
    // must not show here.
    EXPECT_EQ (request[0], 200 + 100);
    EXPECT_EQ (request[1], 150 + (long) window.getTitleBarHeight() / 2);
    EXPECT_EQ (request[2], 8); // _NET_WM_MOVERESIZE_MOVE
    EXPECT_EQ (request[3], 1); // the left button
    EXPECT_EQ (request[4], 1); // from a normal application

    // The window did not move itself, and the framework knows the button is
    // no longer its own: the release goes to the window manager.
    EXPECT_EQ (wm.serverPosition (window), juce::Point<int> (200, 150));
    // The framework keeps its own idea of the position, so it is checked as well as the server's.
    EXPECT_EQ (window.getScreenPosition(), juce::Point<int> (200, 150));
    // No release has been sent, and the last move still had the left button down, so it is the
    // hand-over that must have cleared it.
    EXPECT_FALSE (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown());
    EXPECT_FALSE (juce::Desktop::getInstance().getMainMouseSource().isDragging());

    // The next press is a press again, and a click without movement stays the
    // window's own.
    pointer.press (onTitleBar());
    // Had the framework still believed the button to be down, this press would have passed for
    // mere movement.
    EXPECT_TRUE (juce::Desktop::getInstance().getMainMouseSource().isDragging());
    pointer.release (onTitleBar());
    test::pumpMessages (50);
    wm.pump();
    // The list still holds the request from the first drag, so one means that the click added
    // none.
    EXPECT_EQ (wm.moveResizeRequests.size(), 1u);
}

TEST_F (TitleBarDragTest, WithoutSuchAWindowManagerTheWindowFollowsThePointerItself)
{
    for (const auto stale : { false, true })
    {
        SCOPED_TRACE (stale ? "a list left behind by a window manager that has gone" : "a window manager without the move");
        // The stale list does name the move, so in that round the window must notice that the
        // manager is gone; in the other round the manager is there but does not list the move.
        wm.announce (stale ? juce::StringArray { "_NET_WM_MOVERESIZE" } : juce::StringArray { "_NET_SUPPORTED" }, stale);

        // Read anew in each round, since the first leaves the window moved: from (200, 150) to
        // (260, 190), where the second begins.
        const auto start = window.getScreenPosition();
        Pointer pointer (window, wm);
        pointer.press (onTitleBar());
        pointer.moveTo (onTitleBar() + juce::Point<float> (60.0f, 40.0f));
        pointer.release (onTitleBar() + juce::Point<float> (60.0f, 40.0f));

        EXPECT_TRUE (test::pumpUntil ([&] { return wm.pump() && wm.serverPosition (window) == start + juce::Point<int> (60, 40); }))
            << "server has it at " << wm.serverPosition (window).toString();
        // Covers both rounds, as nothing empties the list between them.
        EXPECT_TRUE (wm.moveResizeRequests.empty());
    }
}
