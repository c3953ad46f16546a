#pragma once

// For the platform's own .cpp files that speak to the X server; nothing
// outside source/platform includes it.
#include <X11/Xlib.h>

#include <vector>

namespace platform
{
    /** The _NET_WM_DESKTOP value that EWMH reserves for "on every desktop". */
    constexpr unsigned long allDesktops = 0xffffffffu;

    /** A _NET_WM_STATE list with `state` added once, in the order found: the
        framework writes the list itself (ABOVE, SKIP_TASKBAR) as it makes the
        window, and what it wrote must stay.
    */
    std::vector<unsigned long> withWindowState (std::vector<unsigned long> states, unsigned long state);

    /** Asks for one of EWMH's window states (always on top, sticky): added to
        the window's _NET_WM_STATE, which a window manager reads as it takes a
        window on, and, where one may already manage the window, also asked of it
        through the root, the only way EWMH lets a client change a mapped
        window's state. The property goes first, so that a window manager
        starting at this very moment has either.
    */
    void askForWindowState (::Display* display, ::Window window, Atom state, bool mayBeManaged);

    /** Asks for a top-level window to be shown on every workspace: sticky, on
        all desktops. A window the window manager has not yet taken on carries it
        in its properties, which EWMH has window managers read as they map it; one
        it may already manage is also asked for it through the root, the only way
        EWMH lets a client change these once the window is mapped.
    */
    void showOnEveryWorkspace (::Display* display, ::Window window, bool mayBeManaged);
} // namespace platform
