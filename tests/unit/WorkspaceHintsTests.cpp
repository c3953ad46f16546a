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

    /** Hears the requests that clients send a window manager through the root,
        as a window manager does (without taking the root's redirection).
    */
    struct RootRequests
    {
        RootRequests()
            : display (XOpenDisplay (nullptr))
        {
            XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
            XSync (display, False);
        }

        ~RootRequests() { XCloseDisplay (display); }

        juce::String nameOf (long atom) const
        {
            auto* name = XGetAtomName (display, (Atom) atom);
            const juce::String text (name != nullptr ? name : "?");
            XFree (name);
            return text;
        }

        /** Each request about `window` heard so far, as "_NET_WM_DESKTOP 4294967295"
            or "_NET_WM_STATE 1 _NET_WM_STATE_STICKY" (its message and data).
        */
        juce::StringArray about (unsigned long window)
        {
            XSync (display, False);
            juce::StringArray heard;

            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);

                if (event.type != ClientMessage || event.xclient.window != (::Window) window)
                    continue;

                const auto message = nameOf ((long) event.xclient.message_type);
                const auto first = juce::String ((juce::uint32) event.xclient.data.l[0]);
                heard.add (message + " " + first + (message == "_NET_WM_STATE" ? " " + nameOf (event.xclient.data.l[1]) : juce::String()));
            }

            return heard;
        }

        ::Display* display;
    };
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
    RootRequests requests;
    window.setAlwaysOnTop (false);
    ASSERT_NE (window.getPeer()->getNativeHandle(), firstHandle);

    EXPECT_EQ (test::readWindowProperty (window, "_NET_WM_DESKTOP"), platform::allDesktops);
    EXPECT_EQ (windowStates (window).joinIntoString (" "), "_NET_WM_STATE_STICKY");

    // Mapped at once, it may be managed before the properties land: a window
    // manager then hears only requests, and without these the window stays on
    // one workspace and vanishes at the next switch.
    const auto heard = requests.about (test::nativeWindowOf (window));
    EXPECT_TRUE (heard.contains ("_NET_WM_DESKTOP 4294967295")) << heard.joinIntoString (", ");
    EXPECT_TRUE (heard.contains ("_NET_WM_STATE 1 _NET_WM_STATE_STICKY")) << heard.joinIntoString (", ");
}
