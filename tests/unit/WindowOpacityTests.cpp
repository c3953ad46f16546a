#include "platform/window/WindowManagerHints.h"
#include "support/HintedWindowTest.h"
#include "support/MessagePump.h"
#include "support/QuitCountingApp.h"
#include "support/StandInWindowManager.h"
#include "support/VirtualDisplay.h"
#include "support/X11Properties.h"

#include <gtest/gtest.h>

#include <algorithm>

// After gtest, whose names X11's macros would take.
#include "platform/x11/WindowOpacity.h"

TEST (WindowOpacity, EachAlphaLevelMapsToAnExactPropertyValue)
{
    EXPECT_EQ (platform::WindowOpacity::valueFor (0.8f), 0xccccccccu);
    EXPECT_EQ (platform::WindowOpacity::valueFor (1.0f), 0xffffffffu);
    EXPECT_EQ (platform::WindowOpacity::valueFor (0.0f), 0u);
    EXPECT_EQ (platform::WindowOpacity::valueFor (2.0f), 0xffffffffu);

    // What a component reports after setAlpha (0.8f) maps back to the same value.
    juce::Component c;
    c.setAlpha (0.8f);
    EXPECT_EQ (platform::WindowOpacity::valueFor (c.getAlpha()), 0xccccccccu);
}

TEST (WindowOpacity, HoldsOnEveryNativeWindowTheComponentGets)
{
    juce::DocumentWindow window ("Probe ", juce::Colours::black, juce::DocumentWindow::closeButton, true);
    platform::WindowManagerHints hints (window);
    window.setAlpha (0.8f);
    hints.update();

    EXPECT_EQ (test::readWindowProperty (window, "_NET_WM_WINDOW_OPACITY"), 0xccccccccul);
    EXPECT_EQ (test::readAtomProperty (window, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_NORMAL");
    EXPECT_EQ (test::readUtf8Property (window, "_NET_WM_NAME"), juce::String ("Probe "));

    // On X11 this replaces the native window.
    const auto* firstPeer = window.getPeer();
    const auto firstHandle = firstPeer->getNativeHandle();
    window.setAlwaysOnTop (true);
    ASSERT_NE (window.getPeer()->getNativeHandle(), firstHandle);

    EXPECT_EQ (test::readWindowProperty (window, "_NET_WM_WINDOW_OPACITY"), 0xccccccccul);
    EXPECT_EQ (test::readAtomProperty (window, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_NORMAL");
    EXPECT_EQ (test::readUtf8Property (window, "_NET_WM_NAME"), juce::String ("Probe "));

    window.setAlpha (1.0f);
    hints.update();
    EXPECT_FALSE (test::readWindowProperty (window, "_NET_WM_WINDOW_OPACITY").has_value());
}

//==============================================================================
namespace
{
    struct WindowOpacityTest : public test::HintedWindowTest
    {
        static constexpr const char* opacityChange = "PropertyNotify _NET_WM_WINDOW_OPACITY";
    };
} // namespace

TEST_F (WindowOpacityTest, OpacityIsWrittenAgainEachTimeTheWindowIsMappedOrRestored)
{
    window.setAlpha (0.8f);
    hints.update();

    // Window managers that read the value only as it changes after the map
    // (mutter under Wayland) need a change after every map.
    for (int round = 0; round < 2; ++round)
    {
        show();
        EXPECT_TRUE (test::pumpUntil ([&] { return wm.pump() && observedAfterLast ("MapNotify").contains (opacityChange); }))
            << "round " << round << ": " << wm.observed.joinIntoString (", ");

        window.setVisible (false);
        ASSERT_TRUE (test::pumpUntil ([&] { return wm.pump() && observedAfterLast ("MapNotify").contains ("UnmapNotify"); }));
        wm.observed.clear();
    }

    const auto writesSinceMap = [&] {
        const auto after = observedAfterLast ("MapNotify");
        return std::count (after.begin(), after.end(), juce::String (opacityChange));
    };

    // A restore that keeps the window mapped shows only as WM_STATE, and can come
    // long after the map: the writes that follow a map (its own and two later
    // ones) are over first, so that only the restore can answer it.
    show();
    ASSERT_TRUE (test::pumpUntil ([&] { return wm.pump() && writesSinceMap() >= 3; }))
        << wm.observed.joinIntoString (", ");
    wm.observed.clear();
    wm.setCardinal (test::nativeWindowOf (window), "WM_STATE", 1);
    EXPECT_TRUE (test::pumpUntil ([&] { return wm.pump() && observedAfterLast ("PropertyNotify WM_STATE").contains (opacityChange); }))
        << wm.observed.joinIntoString (", ");

    EXPECT_EQ (wm.cardinal (test::nativeWindowOf (window), "_NET_WM_WINDOW_OPACITY"), 0xccccccccul);
}

TEST_F (WindowOpacityTest, OpacityGoesOnTheWindowManagersFrameAndStaysThere)
{
    window.setAlpha (0.8f);
    hints.update();
    show();

    const auto frame = wm.frame (window, { 100, 100 });
    EXPECT_TRUE (test::pumpUntil ([&] { return wm.pump() && wm.cardinal (frame, "_NET_WM_WINDOW_OPACITY") == 0xccccccccul; }));

    // fluxbox writes its own value there at every focus change, long after the
    // writes that follow the map are over.
    test::pumpMessages (1500);
    wm.setCardinal (frame, "_NET_WM_WINDOW_OPACITY", 0xffffffff);
    EXPECT_TRUE (test::pumpUntil ([&] { return wm.pump() && wm.cardinal (frame, "_NET_WM_WINDOW_OPACITY") == 0xccccccccul; }));

    window.setAlpha (1.0f);
    hints.update();
    EXPECT_TRUE (test::pumpUntil ([&] { return wm.pump() && wm.cardinal (frame, "_NET_WM_WINDOW_OPACITY") == 0xfffffffful; }));
    EXPECT_FALSE (wm.cardinal (test::nativeWindowOf (window), "_NET_WM_WINDOW_OPACITY").has_value());

    // Never the root's: without a frame nothing goes anywhere else.
    EXPECT_FALSE (wm.cardinal (wm.rootWindow(), "_NET_WM_WINDOW_OPACITY").has_value());
}

TEST_F (WindowOpacityTest, WithoutAFrameOnlyTheWindowCarriesTheOpacity)
{
    window.setAlpha (0.8f);
    hints.update();
    show();
    test::pumpMessages (100);

    EXPECT_EQ (wm.cardinal (test::nativeWindowOf (window), "_NET_WM_WINDOW_OPACITY"), 0xccccccccul);
    EXPECT_FALSE (wm.cardinal (wm.rootWindow(), "_NET_WM_WINDOW_OPACITY").has_value());
}
