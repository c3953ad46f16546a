#include "platform/window/WindowManagerHints.h"
#include "support/MessagePump.h"
#include "support/StandInWindowManager.h"
#include "support/X11Properties.h"

#include <gtest/gtest.h>

#include "platform/x11/WorkspaceHints.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace
{
    // The names of the atoms in a window's _NET_WM_STATE, as a window manager reads them.
    juce::StringArray windowStates (juce::Component& window)
    {
        juce::StringArray names;
        auto* display = XOpenDisplay (nullptr);

        for (auto atom : test::readWindowPropertyValues (window, "_NET_WM_STATE"))
            if (auto* name = XGetAtomName (display, (Atom) atom))
            {
                names.add (name);
                XFree (name);
            }

        XCloseDisplay (display);
        return names;
    }
} // namespace

//==============================================================================
TEST (EveryWorkspace, StickyIsAddedOnceToTheStatesAlreadyThere)
{
    using States = std::vector<unsigned long>;

    const struct
    {
        const char* what;
        States before, after;
    } cases[] = {
        { "none yet", {}, { 9 } },
        { "the framework's above", { 4 }, { 4, 9 } },
        { "above and skip-taskbar, in their order", { 4, 5 }, { 4, 5, 9 } },
        { "already sticky", { 4, 9 }, { 4, 9 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (platform::withWindowState (c.before, 9), c.after) << c.what;
}

TEST (EveryWorkspace, HoldsFromTheFirstMapOnEveryNativeWindowBesideTheFrameworksStates)
{
    juce::DocumentWindow window ("Probe", juce::Colours::black, juce::DocumentWindow::closeButton, false);
    window.setAlwaysOnTop (true);
    window.addToDesktop();

    // What the framework writes where the server knows the atoms (this
    // process's framework started before any window manager had made them).
    {
        auto* display = XOpenDisplay (nullptr);
        const auto above = (long) XInternAtom (display, "_NET_WM_STATE_ABOVE", False);
        XChangeProperty (display,
                         (::Window) test::nativeWindowOf (window),
                         XInternAtom (display, "_NET_WM_STATE", False),
                         XA_ATOM,
                         32,
                         PropModeReplace,
                         reinterpret_cast<const unsigned char*> (&above),
                         1);
        XCloseDisplay (display);
    }

    platform::WindowManagerHints hints (window);

    // Not yet mapped: what a window manager reads as it takes the window on.
    EXPECT_EQ (test::readWindowProperty (window, "_NET_WM_DESKTOP"), platform::allDesktops);
    EXPECT_EQ (windowStates (window).joinIntoString (" "), "_NET_WM_STATE_ABOVE _NET_WM_STATE_STICKY");

    // A shown window's peer replaced, as always-on-top does it, and without above.
    window.setVisible (true);
    const auto firstHandle = window.getPeer()->getNativeHandle();
    window.setAlwaysOnTop (false);
    ASSERT_NE (window.getPeer()->getNativeHandle(), firstHandle);

    EXPECT_EQ (test::readWindowProperty (window, "_NET_WM_DESKTOP"), platform::allDesktops);
    EXPECT_EQ (windowStates (window).joinIntoString (" "), "_NET_WM_STATE_STICKY");
}
