#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

// Xlib's connection, by its own tag: a Display* passes as it is.
struct _XDisplay;

namespace platform
{
    /** Makes the framework's list of displays know each display's usable area.

        On X11 JUCE 7 gives every display a usable area equal to its whole area:
        it reads _NET_WORKAREA only to decide whether to ask XRandR at all, never
        for its value. Task bars and docks are therefore ignored, and a window
        centred "in the usable area" lands half behind them.

        _NET_WORKAREA is one rectangle for the whole screen, which with several
        monitors cannot say which of them a panel is on: a panel on one cuts the
        same band off all the others. So each display's area is its own, less
        the panels that are on it, as the docks' _NET_WM_STRUT_PARTIAL say;
        without any dock reserving room, the work area is applied to the primary
        display only, as GTK does. An area that cannot hold a window of
        `leastWindowSize` falls back to the display's whole area, so that no
        window is ever placed with its title bar off the screen.

        Call it before windows are placed, again whenever the framework rebuilds
        its list (a window's parentSizeChanged) and whenever the window manager
        changes the work area or the current desktop. It reads through
        `connection` (an Xlib Display*) when the caller has one, and otherwise
        through a connection opened for the reading. Does nothing outside X11.
    */
    void honourWorkArea (_XDisplay* connection = nullptr, juce::Point<int> leastWindowSize = {});

    /** The part of a display that windows should use: its area within the work
        area, or the whole display when the work area is unknown, does not reach
        it (a work area that misses a display says nothing about it) or leaves
        less than `leastSize` of it.
    */
    juce::Rectangle<int> usableArea (juce::Rectangle<int> displayArea,
                                     std::optional<juce::Rectangle<int>> workArea,
                                     juce::Point<int> leastSize = {}) noexcept;

    /** The room a dock reserves along the screen's edges: _NET_WM_STRUT_PARTIAL's
        twelve values (left, right, top, bottom, then the start and end of each
        along its edge), in the server's pixels.
    */
    struct Strut
    {
        long left = 0, right = 0, top = 0, bottom = 0;
        long leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
        long topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;

        /** From the property's values: twelve, or the four of the older
            _NET_WM_STRUT (each along the whole edge); none for any other count.
        */
        static std::optional<Strut> fromValues (const std::vector<long>& values, juce::Rectangle<int> screen) noexcept;
    };

    /** A display's area less what the struts reserve on it: each reserved band
        that reaches the display cuts it from that edge. `screen` is the root
        window, whose edges the struts are measured from.
    */
    juce::Rectangle<int> areaLessStruts (juce::Rectangle<int> displayArea, juce::Rectangle<int> screen, const std::vector<Strut>& struts) noexcept;

    /** The usable areas of all displays (in the server's pixels, the primary
        first): less the struts on each where any dock reserves room, and
        otherwise the work area on the primary alone. Each area too small for
        `leastSize` is the display's whole area instead.
    */
    std::vector<juce::Rectangle<int>> usableAreas (const std::vector<juce::Rectangle<int>>& displays,
                                                   juce::Rectangle<int> screen,
                                                   std::optional<juce::Rectangle<int>> workArea,
                                                   const std::vector<Strut>& struts,
                                                   juce::Point<int> leastSize) noexcept;

    /** The work area of one desktop out of _NET_WORKAREA's values, four per
        desktop; empty when the property holds no rectangle for it.
    */
    std::optional<juce::Rectangle<int>> workAreaOfDesktop (const std::vector<long>& values, long desktop) noexcept;

    /** One display's usable area in the framework's pixels: usableAreas() of its
        area in the server's pixels (the primary's with the work area), taken
        back through the display's own scale and origin. `leastSize` is in the
        framework's pixels, so on a display of scale 2 it needs twice as many of
        the server's.
    */
    juce::Rectangle<int> usableAreaOfDisplay (const juce::Displays::Display& display,
                                              juce::Rectangle<int> screen,
                                              std::optional<juce::Rectangle<int>> workArea,
                                              const std::vector<Strut>& struts,
                                              juce::Point<int> leastSize) noexcept;

    /** A monitor as a window's place after a change of the screens is judged:
        its area and usable area in the framework's pixels, and its top left in
        the server's, which a change of its mode keeps and by which the same
        monitor is known again after the change.
    */
    struct MonitorAreas
    {
        juce::Rectangle<int> area, usable;
        juce::Point<int> origin;
    };

    /** What a window has to do once the screens have changed. */
    struct Placement
    {
        /** The usable area to bring the window within; empty where it stays. */
        juce::Rectangle<int> within;

        /** Moved to the middle of it, rather than just far enough to be inside. */
        bool centred = false;
    };

    /** Where a window (in the framework's pixels) belongs once the screens have
        changed from `before` to `after` (the primary first). With at least half
        of its title bar (its top `titleBarHeight` rows) on a usable area it
        stays, unless it is larger than the usable area of the monitor holding
        most of it, or that monitor has changed and the window is not inside
        it: then it is brought within that one. Otherwise it is brought
        inside its own monitor (the one that held most of it) where that is
        still there, and centred in the primary's usable area where it is not,
        as a window that has lost its monitor comes back with other toolkits.
    */
    Placement placementAfterScreenChange (juce::Rectangle<int> window,
                                          int titleBarHeight,
                                          const std::vector<MonitorAreas>& before,
                                          const std::vector<MonitorAreas>& after) noexcept;

    /** A window moved into `area`: as little as it takes, or to its centre; at
        its top left along a side where the window is the larger.
    */
    juce::Rectangle<int> placedWithin (juce::Rectangle<int> window, juce::Rectangle<int> area, bool centred) noexcept;
} // namespace platform
