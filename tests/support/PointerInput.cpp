/*
 * Fakes the drag on a display connection of its own, syncing and pumping messages after each step;
 * with no display it returns having done nothing.
 */
#include "support/PointerInput.h"

#include "support/MessagePump.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace test
{
    void dragPointer (juce::Point<int> from, juce::Point<int> to, int steps)
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        const auto moveTo = [display] (juce::Point<int> p) {
            XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
            XSync (display, False);
            pumpMessages (20);
        };

        moveTo (from);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XSync (display, False);
        pumpMessages (50);

        // Multiplying before dividing keeps the rounding small: from 0 to 25 in 10 steps, the
        // first stop is 2 and the last exactly 25.
        for (int i = 1; i <= steps; ++i)
            moveTo (from + (to - from) * i / steps);

        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XSync (display, False);
        pumpMessages (50);
        XCloseDisplay (display);
    }
} // namespace test
