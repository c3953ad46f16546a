// The framework's X11 types are public only on request; they hold its
// connection and the atoms it asks the server about.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/x11/DisplayConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
    #include <X11/Xlib.h>
    #include <cstdlib>
    #include <cstring>
    #include <unistd.h>
#endif

namespace platform
{
#if JUCE_LINUX || JUCE_BSD
    namespace
    {
        // A client message of ours: the framework ignores its type, and the
        // event's arrival is what makes it read its queue.
        Atom wakeAtom = None;

        // The framework's window system, once it has its connection.
        juce::XWindowSystem* connectedSystem()
        {
            auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
            return system != nullptr && system->getDisplay() != nullptr ? system : nullptr;
        }

        // Formatted before the connection can break, so the handler only writes.
        char lostLine[256] = "talvorin: lost the connection to the X display\n";

        int endOnLostConnection (Display*)
        {
            [[maybe_unused]] const auto written = ::write (STDERR_FILENO, lostLine, std::strlen (lostLine));
            ::_exit (1);
        }
    } // namespace
#endif

    juce::String checkDisplay()
    {
#if JUCE_LINUX || JUCE_BSD
        const juce::String name (std::getenv ("DISPLAY"));

        if (name.isEmpty())
            return "talvorin: cannot open an X display: DISPLAY is not set";

        // Asking for the displays makes the framework open its connection, the
        // one the clock goes on to use; without one it finds no display at all.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            return "talvorin: cannot open X display '" + name + "'";
#endif
        return {};
    }

    void endProcessWhenDisplayIsLost()
    {
#if JUCE_LINUX || JUCE_BSD
        // The framework installs its own handler as it connects, which reading
        // the displays makes it do; ours must come after it to stay in place.
        juce::Desktop::getInstance().getDisplays();

        const auto line = "talvorin: lost the connection to X display '" + juce::String (std::getenv ("DISPLAY")) + "'\n";
        line.copyToUTF8 (lostLine, sizeof (lostLine));
        XSetIOErrorHandler (endOnLostConnection);
#endif
    }

#if JUCE_LINUX || JUCE_BSD
    namespace
    {
        juce::X11Symbols::XSetWMNormalHints frameworksNormalHints = nullptr;

        // The framework writes the whole of WM_NORMAL_HINTS at every move and
        // resize (a position and size, or its limits), so the gravity goes into
        // each of them.
        void setNormalHintsWithStaticGravity (::Display* display, ::Window window, XSizeHints* hints)
        {
            if (hints != nullptr)
            {
                hints->flags |= PWinGravity;
                hints->win_gravity = StaticGravity;
            }

            frameworksNormalHints (display, window, hints);
        }
    } // namespace
#endif

    void askForClientPositions()
    {
#if JUCE_LINUX || JUCE_BSD
        auto* symbols = juce::X11Symbols::getInstance();

        if (symbols == nullptr || frameworksNormalHints != nullptr)
            return;

        frameworksNormalHints = symbols->xSetWMNormalHints;
        symbols->xSetWMNormalHints = &setNormalHintsWithStaticGravity;
#endif
    }

    void defineWindowManagerAtoms()
    {
#if JUCE_LINUX || JUCE_BSD
        // The framework looks these up only if they already exist, which they do
        // once a window manager has run, and then uses them anyway: it sets
        // WM_PROTOCOLS and the window type and state on each new window and asks
        // for WM_STATE. Without a window manager they are None, and each such
        // request is an X error. Made here instead, they are valid requests that
        // a later window manager reads, as on any desktop.
        auto* system = connectedSystem();

        if (system == nullptr)
            return;

        auto& atoms = const_cast<juce::XWindowSystemUtilities::Atoms&> (system->getAtoms());
        using Atoms = juce::XWindowSystemUtilities::Atoms;

        const std::pair<Atom*, const char*> lookedUp[] = {
            { &atoms.protocols, "WM_PROTOCOLS" },
            { &atoms.protocolList[Atoms::TAKE_FOCUS], "WM_TAKE_FOCUS" },
            { &atoms.protocolList[Atoms::DELETE_WINDOW], "WM_DELETE_WINDOW" },
            { &atoms.protocolList[Atoms::PING], "_NET_WM_PING" },
            { &atoms.changeState, "WM_CHANGE_STATE" },
            { &atoms.state, "WM_STATE" },
            { &atoms.windowType, "_NET_WM_WINDOW_TYPE" },
            { &atoms.windowState, "_NET_WM_STATE" },
            { &atoms.windowStateHidden, "_NET_WM_STATE_HIDDEN" },
        };

        // And these it looks up afresh as it makes each window, to tell the
        // window manager of always-on-top and of no frame of its own. A window
        // manager that starts after the window reads them from the window as it
        // takes it on; written only where they exist, they would never be there.
        const char* const lookedUpEachTime[] = {
            "_MOTIF_WM_HINTS",
            "_NET_WM_STATE_ABOVE",
            "_NET_WM_STATE_SKIP_TASKBAR",
            "_NET_WM_WINDOW_TYPE_NORMAL",
            "_NET_WM_WINDOW_TYPE_COMBO",
        };

        // And this one on every property change of the window: a name the
        // server does not know is never kept in Xlib's cache of names, so each
        // look-up is a round trip, and a storm of property changes (a tiling
        // window manager's, or any client's) would cost one each. Made here, it
        // is answered from the cache.
        const char* const lookedUpPerEvent = "_NET_FRAME_EXTENTS";

        juce::XWindowSystemUtilities::ScopedXLock lock;

        for (const auto& [atom, name] : lookedUp)
            if (*atom == None)
                *atom = XInternAtom (system->getDisplay(), name, False);

        for (auto* name : lookedUpEachTime)
            XInternAtom (system->getDisplay(), name, False);

        XInternAtom (system->getDisplay(), lookedUpPerEvent, False);

        wakeAtom = XInternAtom (system->getDisplay(), "_TALVORIN_WAKE", False);
#endif
    }

    void handleEventsLeftQueued (juce::Component& window)
    {
#if JUCE_LINUX || JUCE_BSD
        auto* system = connectedSystem();
        auto* peer = window.getPeer();

        if (system == nullptr || peer == nullptr || wakeAtom == None)
            return;

        auto* display = system->getDisplay();
        juce::XWindowSystemUtilities::ScopedXLock lock;

        if (XQLength (display) == 0)
            return;

        // Sent to the window on the framework's own connection, it comes back on
        // the socket and so wakes the framework's reader, which then empties the
        // whole queue.
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
        event.xclient.message_type = wakeAtom;
        event.xclient.format = 32;
        XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
        XFlush (display);
#else
        juce::ignoreUnused (window);
#endif
    }

    void paintWindowNow (juce::Component& component)
    {
        auto* peer = component.getPeer();

        if (peer == nullptr)
            return;

#if JUCE_LINUX || JUCE_BSD
        auto* system = connectedSystem();

        // The framework paints nothing while the server has not confirmed the
        // last shared-memory image, and takes that confirmation off its queue
        // only at its next frame, which an idle window does not have; an answer
        // that a round trip left in the queue would otherwise stop every paint.
        if (system != nullptr)
            system->processPendingPaintsForWindow ((::Window) (juce::pointer_sized_uint) peer->getNativeHandle());
#endif

        peer->performAnyPendingRepaintsNow();

#if JUCE_LINUX || JUCE_BSD
        // Xlib keeps requests in its buffer until something sends them; the
        // image just painted is sent on its way with no question to the server.
        if (system != nullptr)
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            XFlush (system->getDisplay());
        }

        // Looking for the confirmation above reads whatever else has arrived.
        handleEventsLeftQueued (component);
#endif
    }
} // namespace platform
