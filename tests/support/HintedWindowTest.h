#pragma once

#include "platform/window/WindowManagerHints.h"
#include "support/MessagePump.h"
#include "support/StandInWindowManager.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

namespace test
{
    /** A document window with the window manager hints on it, watched by a
        stand-in window manager on the test's own server.
    */
    struct HintedWindowTest : public ::testing::Test
    {
        void SetUp() override
        {
            useVirtualDisplay();
            wm.observe (nativeWindowOf (window));
        }

        void show()
        {
            window.setVisible (true);
            ASSERT_TRUE (pumpUntil ([&] { return wm.pump() && wm.observed.contains ("MapNotify"); }));
        }

        // What was seen after the last event of the given kind.
        juce::StringArray observedAfterLast (const juce::String& kind) const
        {
            for (auto i = wm.observed.size(); --i >= 0;)
                if (wm.observed[i] == kind)
                    return juce::StringArray (wm.observed.strings.begin() + i + 1, wm.observed.size() - i - 1);

            return {};
        }

        StandInWindowManager wm;
        juce::DocumentWindow window { "Probe", juce::Colours::black, juce::DocumentWindow::closeButton, true };
        platform::WindowManagerHints hints { window };
    };
} // namespace test
