#pragma once

// For the platform's own .cpp files that speak to the X server; nothing
// outside source/platform includes it.
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace platform
{
    /** Tells the window manager and task bars who a new native window of the
        component is, where JUCE does not on X11:

        - Type: a window with a JUCE-drawn title bar is marked with KDE's override
          type, which other window managers do not know; a top-level one is
          marked as a normal application window instead, so they list and stack
          it as one. JUCE's Motif hints still keep the window manager's own frame
          off it.
        - Title: JUCE sets only WM_NAME; the component's name also goes into the
          UTF-8 _NET_WM_NAME that EWMH window managers and task bars read first.
        - Class: JUCE puts the application's name into both halves of WM_CLASS,
          and ours ends in a blank. The class becomes the name without it
          ("TALVORIN") and the instance the program's file name ("talvorin"), as
          ICCCM has it, so that task bars match the window to its desktop entry.
        - Icon: the application's icon goes into _NET_WM_ICON, which task bars
          and window switchers draw.
    */
    void describeWindow (::Display* display, ::Window window, juce::Component& component, bool topLevel);
} // namespace platform
