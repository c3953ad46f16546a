#include "application/TALVORINApplication.h"
#include "clock/MainComponent.h"
#include "platform/pacing/WindowActivity.h"
#include "support/MessagePump.h"
#include "support/StandInWindowManager.h"
#include "support/X11Properties.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <set>

using platform::FramePacing;
using platform::WindowActivity;

TEST (WindowActivity, TheWindowsAreIdleUnlessSomebodyIsUsingThemOrTheyAreNew)
{
    constexpr auto hold = WindowActivity::holdMs;

    const struct
    {
        const char* what;
        WindowActivity::Facts facts;
        FramePacing expected;
    } cases[] = {
        { "not shown yet: the first frames", { false, false, false, 60'000 }, FramePacing::interactive },
        { "just used", { true, true, false, 0 }, FramePacing::interactive },
        { "the end of the hold", { true, true, false, hold - 1 }, FramePacing::interactive },
        { "the hold has run out", { true, true, false, hold }, FramePacing::idle },
        { "left alone for long", { true, true, false, 3'600'000 }, FramePacing::idle },
        { "a menu open for long", { true, true, true, 60'000 }, FramePacing::interactive },
        { "minimised straight after use", { true, false, false, 0 }, FramePacing::idle },
        { "minimised with a menu open", { true, false, true, 0 }, FramePacing::idle },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WindowActivity::pacingFor (c.facts), c.expected) << c.what;
}

//==============================================================================
namespace
{
    // Lies over part of the face and counts how often that part is painted:
    // a window whose repaint timer is stopped paints only when made to.
    struct PaintCounter final : public juce::Component
    {
        PaintCounter() { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override { ++paints; }
        int paints = 0;
    };

    double listedRate()
    {
        return juce::Desktop::getInstance().getDisplays().displays.getReference (0).verticalFrequencyHz.value_or (0.0);
    }

    // How many colours a window shows, read from the server: one for a window
    // nothing has been painted into.
    size_t coloursShownBy (juce::Component& window)
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return 0;

        std::set<unsigned long> colours;
        const auto handle = (::Window) test::nativeWindowOf (window);
        XWindowAttributes attributes;

        if (XGetWindowAttributes (display, handle, &attributes) != 0 && attributes.map_state == IsViewable)
        {
            if (auto* image = XGetImage (display, handle, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap))
            {
                for (int y = 0; y < attributes.height; y += 2)
                    for (int x = 0; x < attributes.width; x += 2)
                        colours.insert (XGetPixel (image, x, y));

                XDestroyImage (image);
            }
        }

        XCloseDisplay (display);
        return colours.size();
    }
} // namespace

// The real app in the test's private server, with no window manager: the window
// is mapped as it is shown. The face's tick is stopped, since it paints the
// whole window whatever the pacing.
class WindowActivityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.initialise ({});
        window = app.getMainWindow();
        ASSERT_NE (window, nullptr);
        face = dynamic_cast<MainComponent*> (window->getContentComponent());
        ASSERT_NE (face, nullptr);
        face->getTicks().stop();

        face->addAndMakeVisible (counter);
        counter.setBounds (0, 0, 20, 20);
        ASSERT_TRUE (test::pumpUntil ([&] { return counter.paints > 0; })) << "the window was never painted";
    }

    void TearDown() override { app.shutdown(); }

    // The list says at once what the windows are to take; a window takes it only
    // as it handles the event that makes it read the list again, which comes
    // back through the server, and until then its repaint timer still runs.
    bool waitUntilIdle()
    {
        return test::pumpUntil ([] { return listedRate() < 0.0; }, 5000) && hand.waitUntilHandled (*window);
    }

    // Whether a repaint is painted while nothing forces it.
    bool repaintShows (int withinMs)
    {
        const auto before = counter.paints;
        counter.repaint();
        return test::pumpUntil ([&] { return counter.paints > before; }, withinMs);
    }

    // Through the server, as a hand on the mouse would.
    void movePointerTo (juce::Point<int> inWindow)
    {
        hand.warpPointer (window->getScreenPosition() + inWindow);
    }

    TALVORINApplication app;
    TALVORINApplication::MainWindow* window = nullptr;
    MainComponent* face = nullptr;
    PaintCounter counter;
    test::StandInWindowManager hand;
};

TEST_F (WindowActivityTest, IdleNothingRepaintsByItselfAndAMovingPointerRepaintsAtTheDisplaysRate)
{
    ASSERT_TRUE (waitUntilIdle()) << "still at " << listedRate() << " Hz";
    EXPECT_FALSE (repaintShows (400)) << "an idle window's repaint timer ran";

    // A pointer parked on the window moves nothing; the framework still sends
    // moves when what lies under it changes.
    movePointerTo ({ 100, 80 });
    ASSERT_TRUE (test::pumpUntil ([] { return listedRate() == 60.0; }, 1000));
    EXPECT_TRUE (repaintShows (1000)) << "the window did not repaint while in use";

    ASSERT_TRUE (waitUntilIdle()) << "the hold never ran out";
    movePointerTo ({ 100, 80 });
    test::pumpMessages (200);
    EXPECT_LT (listedRate(), 0.0) << "a pointer that stood still woke the window";
    EXPECT_FALSE (repaintShows (400));
}

TEST_F (WindowActivityTest, AMenuOpenedWhileIdlePaintsAndKeepsTheRateUntilItCloses)
{
    ASSERT_TRUE (waitUntilIdle());

    // Opened with no pointer moving over the window, as the keyboard would.
    auto* bar = dynamic_cast<juce::MenuBarComponent*> (window->getMenuBarComponent());
    ASSERT_NE (bar, nullptr);
    bar->showMenu (1);

    juce::Component* popup = nullptr;
    ASSERT_TRUE (test::pumpUntil ([&] {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c != window && c->isShowing())
                popup = c;
        return popup != nullptr && coloursShownBy (*popup) > 1;
    })) << "the popup was never painted";

    // Long past the hold: a menu stays smooth for as long as it is open.
    test::pumpMessages ((int) WindowActivity::holdMs + 500);
    EXPECT_EQ (listedRate(), 60.0);
    EXPECT_TRUE (repaintShows (1000)) << "the window stopped repainting while its menu was open";

    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (waitUntilIdle()) << "a closed menu kept the window busy";
}

TEST_F (WindowActivityTest, AMinimisedWindowPaintsNothingAndARestorePaintsAtOnce)
{
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_TRUE (platform::windowCanBeSeen (*face));

    // What a window manager does to a window it minimises.
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto handle = (::Window) test::nativeWindowOf (*window);
    XUnmapWindow (display, handle);
    XSync (display, False);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! platform::windowCanBeSeen (*face); }, 2000));

    const auto before = counter.paints;
    ASSERT_TRUE (test::pumpUntil ([&] { return juce::Time::currentTimeMillis() >= face->getTickBoundary(); }, 2000));
    face->tick();
    test::pumpMessages (200);
    EXPECT_EQ (counter.paints, before) << "a tick painted a window nobody can see";

    XMapWindow (display, handle);
    XSync (display, False);
    XCloseDisplay (display);
    EXPECT_TRUE (test::pumpUntil ([&] { return counter.paints > before; }, 2000)) << "the restored window was not painted";
    EXPECT_TRUE (platform::windowCanBeSeen (*face));
}

TEST_F (WindowActivityTest, WhatAnotherWindowUncoversIsDrawnAgainWhileIdle)
{
    ASSERT_TRUE (waitUntilIdle());

    // With no compositor, a window that goes away leaves the part it covered
    // to be drawn again, and the server says so with an Expose.
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto at = counter.getScreenPosition();
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    attributes.background_pixel = 0xffff00;
    const auto cover = XCreateWindow (display, DefaultRootWindow (display), at.x - 5, at.y - 5, 40, 40, 0, CopyFromParent, InputOutput, nullptr, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised (display, cover);
    XSync (display, False);
    test::pumpMessages (300);

    const auto before = counter.paints;
    XDestroyWindow (display, cover);
    XSync (display, False);
    XCloseDisplay (display);

    EXPECT_TRUE (test::pumpUntil ([&] { return counter.paints > before; }, 2000)) << "the uncovered part was left undrawn";
}

TEST_F (WindowActivityTest, ARebuiltListOfDisplaysLeavesTheWindowIdle)
{
    ASSERT_TRUE (waitUntilIdle());

    // The framework rebuilds the list when the screens or their scale change,
    // and tells only where something it compares changed; the next
    // ConfigureNotify (here a resize from outside) makes the peer re-read it.
    const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).refresh();
    test::resizeFromOutside (*window, window->getWidth() + 40, window->getHeight() + 10);

    ASSERT_TRUE (test::pumpUntil ([] { return listedRate() == 60.0; }, 2000)) << "a resize did not count as use";
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_FALSE (repaintShows (400)) << "the window went back to the framework's own rate";
}

TEST_F (WindowActivityTest, AWindowMinimisedSoonAfterARestoreStaysMinimised)
{
    // A window manager that changes the window first and its WM_STATE after,
    // each a moment later, as the user minimises by the title bar's button (the
    // window is in use), restores, and minimises again while the window is
    // still in use from the restore.
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto handle = (::Window) test::nativeWindowOf (*window);
    const auto wmState = XInternAtom (display, "WM_STATE", False);

    const auto setState = [&] (long state) {
        const long values[] = { state, None };
        XChangeProperty (display, handle, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (values), 2);
        XSync (display, False);
    };

    const auto mapState = [&] {
        XWindowAttributes attributes;
        return XGetWindowAttributes (display, handle, &attributes) != 0 ? attributes.map_state : -1;
    };

    // Each step of the window manager's comes once the clock has answered the one
    // before: what the framework reads in between is what a window manager that
    // takes its time leaves it to read.
    const auto minimise = [&] {
        XUnmapWindow (display, handle);
        XSync (display, False);
        // Or the window is back already, which the end of the test tells.
        const auto answered = test::pumpUntil ([&] { return ! platform::windowCanBeSeen (*face) || mapState() != IsUnmapped; }, 2000)
                              && hand.waitUntilHandled (*window);
        setState (IconicState);
        return answered;
    };

    const auto restore = [&] {
        XMapWindow (display, handle);
        XSync (display, False);
        const auto answered = test::pumpUntil ([&] { return platform::windowCanBeSeen (*face); }, 2000) && hand.waitUntilHandled (*window);
        setState (NormalState);
        return answered;
    };

    setState (NormalState);
    movePointerTo ({ 100, 80 });
    ASSERT_TRUE (test::pumpUntil ([] { return listedRate() == 60.0; }, 2000));

    ASSERT_TRUE (minimise());
    ASSERT_TRUE (waitUntilIdle());
    ASSERT_TRUE (restore());
    ASSERT_EQ (listedRate(), 60.0) << "the restored window was not in use";

    ASSERT_TRUE (minimise());
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_EQ (mapState(), IsUnmapped) << "the window showed itself again while it was being minimised";
    EXPECT_FALSE (platform::windowCanBeSeen (*face));

    XCloseDisplay (display);
}
