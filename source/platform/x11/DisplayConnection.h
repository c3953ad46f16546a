#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{
    /** What to tell the user when the clock has no desktop to draw on.

        Returns an empty string when the X display named by DISPLAY accepts a
        connection, and otherwise the one line that says why the clock cannot run,
        e.g. "talvorin: cannot open X display ':99'". Without DISPLAY the framework
        would quietly try ":0.0", which may be somebody else's screen; an unset
        DISPLAY is reported instead. The answer comes from the framework's own
        connection, which this opens as early as it can: there is no second
        connection just to ask. On macOS there is always a desktop.
    */
    juce::String checkDisplay();

    /** Makes a lost connection to the X server end the process at once.

        Xlib's default is to call exit() from inside whatever call noticed the
        loss, which runs static destructors while the windows still exist. This
        instead writes one line to standard error and leaves with status 1 without
        running them: with the server gone there is nothing left to tidy up.
        Call it once the framework has opened its own connection, since the
        framework installs a handler of its own at that point.
    */
    void endProcessWhenDisplayIsLost();

    /** Makes sure the framework's window manager requests are valid X requests
        even where no window manager runs, so that none of them ends in an X
        error, and that what it tells a window manager as it makes a window
        (always on top, no frame of its own) is on the window for one that
        starts later. Call it once the framework has connected, before any window.
    */
    void defineWindowManagerAtoms();

    /** Makes every position the framework asks for the position of its window
        itself, not of the frame a window manager puts round it: the framework's
        size hints gain StaticGravity. Without, a window manager that frames the
        window anyway (fvwm3, awesome) takes each position asked for as its
        frame's, and every move and resize lands shifted by the frame's left
        and top edges. Call it once, before any window.
    */
    void askForClientPositions();

    /** Paints what is waiting to be painted in the component's window at once,
        instead of at the framework's next frame, and sends it to the display.
    */
    void paintWindowNow (juce::Component& component);

    /** Makes the framework handle the events its connection has already read
        from the server. It handles events only when its socket has something
        new, and a round trip (its own, when it makes a popup, or a look at the
        queue for paint confirmations) can leave events read but unhandled: a
        window with nothing else to wake it would not see them until the next
        input. Cheap when there are none: it looks at the queue's length.
    */
    void handleEventsLeftQueued (juce::Component& window);
} // namespace platform
