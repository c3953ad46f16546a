/*
 * Reads a window's class and icon back from the X server and compares them with the application's
 * name and the packaged 64 px picture, first on the native window the component starts with and
 * then on the one that replaces it. One lambda does both checks, so the second window is held to
 * the same demands as the first.
 */
#include "platform/window/WindowManagerHints.h"
#include "support/HintedWindowTest.h"
#include "support/MessagePump.h"
#include "support/QuitCountingApp.h"
#include "support/StandInWindowManager.h"
#include "support/VirtualDisplay.h"
#include "support/X11Properties.h"

#include <gtest/gtest.h>

#include <algorithm>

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
        // A failed ASSERT leaves only this lambda, before the loop below could index past the end
        // of a short list.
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
    // Without a new handle the second check would read the first window again.
    ASSERT_NE (window.getPeer()->getNativeHandle(), firstHandle);

    expectIdentity();
}
