#include "platform/window/WindowManagerHints.h"
#include "support/HintedWindowTest.h"
#include "support/MessagePump.h"
#include "support/QuitCountingApp.h"
#include "support/StandInWindowManager.h"
#include "support/VirtualDisplay.h"
#include "support/X11Properties.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    using WindowManagerHintsTest = test::HintedWindowTest;
} // namespace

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
