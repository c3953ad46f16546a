#include "platform/x11/WorkspaceHints.h"

#include "platform/x11/XProperty.h"

#include <algorithm>

namespace platform
{
    std::vector<unsigned long> withWindowState (std::vector<unsigned long> states, unsigned long state)
    {
        if (std::find (states.begin(), states.end(), state) == states.end())
            states.push_back (state);

        return states;
    }

    void askForWindowState (::Display* display, ::Window window, Atom state, bool mayBeManaged)
    {
        const auto stateAtom = XInternAtom (display, "_NET_WM_STATE", False);
        const auto states = readProperty32 (display, window, stateAtom, XA_ATOM);

        if (const auto wanted = withWindowState (states, state); wanted.size() != states.size())
            XChangeProperty (display,
                             window,
                             stateAtom,
                             XA_ATOM,
                             32,
                             PropModeReplace,
                             reinterpret_cast<const unsigned char*> (wanted.data()),
                             (int) wanted.size());

        if (mayBeManaged)
            sendToWindowManager (display, window, stateAtom, 1 /* _NET_WM_STATE_ADD */, (long) state);
    }

    void showOnEveryWorkspace (::Display* display, ::Window window, bool mayBeManaged)
    {
        const auto desktopAtom = XInternAtom (display, "_NET_WM_DESKTOP", False);

        // Format-32 properties are passed to Xlib as longs, whatever their size.
        const auto desktop = allDesktops;
        XChangeProperty (display, window, desktopAtom, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&desktop), 1);

        // Sticky and all desktops are two things to most window managers: sticky
        // keeps the window on screen as the view moves (compiz's viewports),
        // the desktop number is what pagers and task bars read.
        askForWindowState (display, window, XInternAtom (display, "_NET_WM_STATE_STICKY", False), mayBeManaged);

        if (mayBeManaged)
            sendToWindowManager (display, window, desktopAtom, (long) allDesktops, 1);
    }
} // namespace platform
