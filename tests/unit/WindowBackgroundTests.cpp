#include "platform/window/WindowManagerHints.h"
#include "support/MessagePump.h"
#include "support/StandInWindowManager.h"
#include "support/X11Properties.h"

#include <gtest/gtest.h>

#include "platform/x11/WindowBackground.h"

#include <X11/Xutil.h>

namespace
{
    // One pixel of a window as the server holds it, read on a connection of our
    // own so that the framework gets no turn to paint meanwhile.
    juce::uint32 pixelOf (juce::Component& window, int x, int y)
    {
        auto* display = XOpenDisplay (nullptr);
        juce::uint32 pixel = 0;

        if (auto* image = XGetImage (display, (::Window) test::nativeWindowOf (window), x, y, 1, 1, AllPlanes, ZPixmap))
        {
            pixel = (juce::uint32) XGetPixel (image, 0, 0) & 0xffffffu;
            XDestroyImage (image);
        }

        XCloseDisplay (display);
        return pixel;
    }
} // namespace

TEST (WindowBackground, PixelValuesForTheVisualsOfTrueColorServers)
{
    const auto colour = juce::Colour (0xff323e44);

    const struct
    {
        const char* what;
        unsigned long red, green, blue;
        int depth;
        unsigned long expected;
    } cases[] = {
        { "24-bit", 0xff0000, 0x00ff00, 0x0000ff, 24, 0x323e44 },
        { "32-bit ARGB: alpha set", 0xff0000, 0x00ff00, 0x0000ff, 32, 0xff323e44 },
        { "16-bit 565", 0xf800, 0x07e0, 0x001f, 16, (6ul << 11) | (15ul << 5) | 8ul },
        { "BGR", 0x0000ff, 0x00ff00, 0xff0000, 24, 0x443e32 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (platform::pixelFor (colour, c.red, c.green, c.blue, c.depth), c.expected) << c.what;

    EXPECT_EQ (platform::pixelFor (juce::Colours::white, 0xff0000, 0x00ff00, 0x0000ff, 24), 0xffffffu);
    EXPECT_EQ (platform::pixelFor (juce::Colours::black, 0xff0000, 0x00ff00, 0x0000ff, 24), 0u);
}

TEST (WindowBackground, WhatAGrowUncoversIsTheWindowsColourBeforeTheFrameworkPaints)
{
    struct Red final : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
    };

    // A window of the framework's own kind, without a title bar: the content covers it.
    juce::ResizableWindow window ("Probe", juce::Colour (0xff323e44), false);
    Red red;
    window.setContentNonOwned (&red, false);
    window.setBounds (20, 20, 200, 100);
    red.setBounds (0, 0, 200, 100);
    window.addToDesktop (0);
    platform::WindowManagerHints hints (window);
    window.setVisible (true);

    ASSERT_TRUE (test::pumpUntil ([&] { return pixelOf (window, 100, 50) == 0xff0000u; }));

    test::resizeFromOutside (window, 300, 150);

    // The strip the server uncovered, and the part that was there before.
    EXPECT_EQ (pixelOf (window, 250, 50), 0x323e44u);
    EXPECT_EQ (pixelOf (window, 100, 120), 0x323e44u);
    EXPECT_EQ (pixelOf (window, 100, 50), 0xff0000u);
}
