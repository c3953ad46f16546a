#pragma once

// For the platform's own .cpp files that speak to the X server; nothing
// outside source/platform includes it.
#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>

namespace platform
{
    /** The pixel value of an opaque colour in a TrueColor visual with these
        channel masks and depth; any bits of the depth that no channel uses are
        the alpha channel (a 32-bit ARGB visual) and are set.
    */
    unsigned long pixelFor (juce::Colour colour, unsigned long redMask, unsigned long greenMask, unsigned long blueMask, int depth) noexcept;

    /** Has the server fill what it uncovers of a native window in `colour`, at
        once, and keep what the window already shows where it stays.

        The framework makes its windows with no background and the default
        ForgetGravity: a window that grows shows, until its next frame is
        painted, whatever lay there (under a compositor, a strip of the window
        manager's frame). With a background the new strip is the window's own
        colour from the first moment; with north-west gravity the rest keeps the
        face instead of being cleared at every step of a drag.
    */
    void fillUncoveredAreasWith (::Display* display, ::Window window, juce::Colour colour);
} // namespace platform
