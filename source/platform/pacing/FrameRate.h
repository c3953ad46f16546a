#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace platform
{
    /** How often the app's windows repaint anything other than the clock's tick.

        On Linux each window's peer runs a timer at the display's refresh rate for
        as long as the window exists, and paints what is waiting only on it; every
        one of its ticks wakes the process, even when nothing needs painting, which
        is nearly all of a clock's life. The peer reads the rate from the
        framework's display list when it is made and each time it re-reads its
        bounds, so what the list says decides how the windows pace themselves.
    */
    enum class FramePacing
    {
        idle, // the peer's timer stopped: only the tick and forced paints draw
        interactive // the display's own rate, for menus, hover, dragging and resizing
    };

    /** The rate to put in the display list: idle stops the peer's timer (the
        framework stops it for a negative rate); interactive is the display's own
        rate, or 60 Hz where the server reports none (Xvfb reports no timings, and
        the framework would fall back to 100 Hz).
    */
    double frameRateFor (FramePacing pacing, std::optional<double> reportedHz) noexcept;

    /** Writes the pacing's rate for every display into the framework's list.

        Peers made afterwards take it at once, existing ones when they next re-read
        their bounds. Each display's own rate is kept, to come back to, also when
        the framework has rebuilt the list in between. Does nothing where the
        framework does not pace repaints this way.
    */
    void setFramePacing (FramePacing pacing);

    /** Whether the list still says what setFramePacing last wrote: the framework
        rebuilds it, with the displays' own rates, when the screens or their
        scale change, and does not always say so.
    */
    bool framePacingHolds() noexcept;
} // namespace platform
