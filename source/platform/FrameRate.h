#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{
    /** The highest rate at which the app's windows repaint anything other than
        the clock's own tick.

        On Linux each window's peer runs a timer at the display's refresh rate
        (100 Hz when the server reports none) for as long as the window exists,
        and dispatches repaints on it; every one of its ticks wakes the process
        even when nothing needs painting, which is nearly all of a clock's life.
        The clock face paints its seconds itself at its tick, so this timer only
        serves the menus, the title bar and resizing, for which 30 frames a second
        are smooth enough and cost less than a third of 100.
    */
    constexpr double maxFrameRateHz = 30.0;

    /** Tells the framework that no display refreshes faster than maxHz.

        Peers read the rate when they are made and whenever they are moved or
        resized, so call this before the first window goes on the desktop, and
        again after the framework has re-read the displays (their list is rebuilt
        then). Does nothing where the framework does not pace repaints this way.
    */
    void limitFrameRate (double maxHz = maxFrameRateHz);

    /** The rate a display is made to report: its own when known and no faster
        than maxHz, otherwise maxHz.
    */
    double limitedRate (std::optional<double> reportedHz, double maxHz) noexcept;
} // namespace platform
