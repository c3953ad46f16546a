#include "platform/window/WindowManagerHints.h"
#include "support/MessagePump.h"
#include "support/QuitCountingApp.h"
#include "support/StandInWindowManager.h"
#include "support/VirtualDisplay.h"
#include "support/X11Properties.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST (WindowOpacity, EachAlphaLevelMapsToAnExactPropertyValue)
{
    EXPECT_EQ (platform::WindowManagerHints::opacityValueFor (0.8f), 0xccccccccu);
    EXPECT_EQ (platform::WindowManagerHints::opacityValueFor (1.0f), 0xffffffffu);
    EXPECT_EQ (platform::WindowManagerHints::opacityValueFor (0.0f), 0u);
    EXPECT_EQ (platform::WindowManagerHints::opacityValueFor (2.0f), 0xffffffffu);

    // What a component reports after setAlpha (0.8f) maps back to the same value.
    juce::Component c;
    c.setAlpha (0.8f);
    EXPECT_EQ (platform::WindowManagerHints::opacityValueFor (c.getAlpha()), 0xccccccccu);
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

TEST (WindowIdentity, ClassAndIconHoldOnEveryNativeWindowTheComponentGets)
{
    const test::QuitCountingApp app; // named "Probe ", with the blank that must not reach WM_CLASS

    // The picture the desktop entry installs at this size.
    const auto expectedIcon = juce::ImageFileFormat::loadFrom (juce::File (TALVORIN_SOURCE_DIR "/packaging/icons/talvorin-64.png"));
    ASSERT_EQ (expectedIcon.getBounds(), juce::Rectangle<int> (64, 64));

    juce::DocumentWindow window ("Probe", juce::Colours::black, juce::DocumentWindow::closeButton, true);
    platform::WindowManagerHints hints (window);

    const auto expectIdentity = [&] {
        EXPECT_EQ (test::readWindowClass (window).joinIntoString ("|"), "talvorin_tests|Probe");

        // _NET_WM_ICON: width, height, then rows of non-premultiplied ARGB.
        const auto icon = test::readWindowPropertyValues (window, "_NET_WM_ICON");
        ASSERT_EQ (icon.size(), 2u + 64u * 64u);
        EXPECT_EQ (icon[0], 64u);
        EXPECT_EQ (icon[1], 64u);

        int wrongPixels = 0;

        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (icon[(size_t) (2 + y * 64 + x)] != expectedIcon.getPixelAt (x, y).getARGB())
                    ++wrongPixels;

        EXPECT_EQ (wrongPixels, 0);
    };

    expectIdentity();

    const auto firstHandle = window.getPeer()->getNativeHandle();
    window.setAlwaysOnTop (true);
    ASSERT_NE (window.getPeer()->getNativeHandle(), firstHandle);

    expectIdentity();
}

//==============================================================================
namespace
{
    struct WindowManagerHintsTest : public ::testing::Test
    {
        void SetUp() override
        {
            test::useVirtualDisplay();
            wm.observe (test::nativeWindowOf (window));
        }

        void show()
        {
            window.setVisible (true);
            ASSERT_TRUE (test::pumpUntil ([&] { return wm.pump() && wm.observed.contains ("MapNotify"); }));
        }

        // What was seen after the last event of the given kind.
        juce::StringArray observedAfterLast (const juce::String& kind) const
        {
            for (auto i = wm.observed.size(); --i >= 0;)
                if (wm.observed[i] == kind)
                    return juce::StringArray (wm.observed.strings.begin() + i + 1, wm.observed.size() - i - 1);

            return {};
        }

        static constexpr const char* opacityChange = "PropertyNotify _NET_WM_WINDOW_OPACITY";

        test::StandInWindowManager wm;
        juce::DocumentWindow window { "Probe", juce::Colours::black, juce::DocumentWindow::closeButton, true };
        platform::WindowManagerHints hints { window };
    };
} // namespace

TEST_F (WindowManagerHintsTest, OpacityIsWrittenAgainEachTimeTheWindowIsMappedOrRestored)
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

TEST_F (WindowManagerHintsTest, OpacityGoesOnTheWindowManagersFrameAndStaysThere)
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

TEST_F (WindowManagerHintsTest, WithoutAFrameOnlyTheWindowCarriesTheOpacity)
{
    window.setAlpha (0.8f);
    hints.update();
    show();
    test::pumpMessages (100);

    EXPECT_EQ (wm.cardinal (test::nativeWindowOf (window), "_NET_WM_WINDOW_OPACITY"), 0xccccccccul);
    EXPECT_FALSE (wm.cardinal (wm.rootWindow(), "_NET_WM_WINDOW_OPACITY").has_value());
}

TEST_F (WindowManagerHintsTest, ThePositionIsTheServersWhateverTheWindowManagerDid)
{
    window.setBounds (200, 150, 400, 150);
    show();
    ASSERT_TRUE (test::pumpUntil ([&] { return wm.pump() && wm.serverPosition (window) == juce::Point<int> (200, 150); }));

    // Refused, as weston refuses clients' moves: the window stays, and so must
    // the framework's idea of it, or menus open where the window is not.
    wm.refuseClientMoves();
    window.setTopLeftPosition (700, 590);
    EXPECT_TRUE (test::pumpUntil ([&] { return wm.pump() && window.getScreenPosition() == juce::Point<int> (200, 150); }))
        << "the framework has it at " << window.getScreenPosition().toString();
    EXPECT_EQ (wm.serverPosition (window), juce::Point<int> (200, 150));

    // A frame moved without a word to the window inside.
    const auto frame = wm.frame (window, { 100, 100 });
    ASSERT_TRUE (test::pumpUntil ([&] { return wm.pump() && window.getScreenPosition() == juce::Point<int> (100, 100); }));
    wm.moveFrame (frame, { 600, 440 });
    EXPECT_TRUE (test::pumpUntil ([&] { return wm.pump() && window.getScreenPosition() == juce::Point<int> (600, 440); }))
        << "the framework has it at " << window.getScreenPosition().toString();
}
