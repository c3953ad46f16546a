#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Xlib's connection, by its own tag: a Display* passes as it is.
struct _XDisplay;

namespace platform
{
    /** Makes the framework's list of displays know the desktop's work area.

        On X11 JUCE 7 gives every display a usable area equal to its whole area:
        it reads _NET_WORKAREA only to decide whether to ask XRandR at all, never
        for its value. Task bars and docks are therefore ignored, and a window
        centred "in the usable area" lands half behind them.

        honourWorkArea() reads the work area of the current desktop from the root
        window and narrows each display's usable area to the part of it inside
        the work area. Call it before windows are placed, again whenever the
        framework rebuilds its list (a window's parentSizeChanged) and whenever
        the window manager changes the property. It reads through `connection`
        (an Xlib Display*) when the caller has one, and otherwise through a
        connection opened for the reading. Does nothing outside X11.
    */
    void honourWorkArea (_XDisplay* connection = nullptr);

    /** The part of a display that windows should use: its area within the work
        area, or the whole display when the work area is unknown or does not
        reach it (a work area that misses a display says nothing about it).
    */
    juce::Rectangle<int> usableArea (juce::Rectangle<int> displayArea, std::optional<juce::Rectangle<int>> workArea) noexcept;

    /** The work area of one desktop out of _NET_WORKAREA's values, four per
        desktop; empty when the property holds no rectangle for it.
    */
    std::optional<juce::Rectangle<int>> workAreaOfDesktop (const std::vector<long>& values, long desktop) noexcept;
} // namespace platform
