/*
 * Acts as a window manager on an X connection separate from the framework's, so that tests can set
 * up what a desktop would and see what a window asks of it. Requests end in a sync, so their
 * effect is in the server when the method returns. Events pile up on the connection until pump()
 * drains them into the public logs, which is why waits put pump() inside their condition. Once
 * client moves are refused or a window is framed, the same pumping is needed to let redirected
 * windows be mapped.
 */
#include "StandInWindowManager.h"

#include "MessagePump.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace test
{
    unsigned long nativeWindowOf (juce::Component& window)
    {
        auto* peer = window.getPeer();
        // A component that is not on the desktop has no peer and gives 0, which waitUntilHandled()
        // takes as having no window.
        return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    }

    struct StandInWindowManager::Impl
    {
        Display* display = XOpenDisplay (nullptr);
        ::Window root = display != nullptr ? DefaultRootWindow (display) : 0;
        bool redirecting = false;
        ::Window observedWindow = 0;
        ::Window requestor = 0;
        int answers = 0;

        Atom atom (const char* name) const { return XInternAtom (display, name, False); }
    };

    StandInWindowManager::StandInWindowManager()
        : impl (std::make_unique<Impl>())
    {
        // Throwing from the constructor keeps the destructor, which uses the display
        // unconditionally, from running.
        if (impl->display == nullptr)
            throw std::runtime_error ("no X display for the stand-in window manager");

        // Client messages to the root reach those selecting substructure events.
        XSelectInput (impl->display, impl->root, SubstructureNotifyMask);
        XSync (impl->display, False);
    }

    StandInWindowManager::~StandInWindowManager()
    {
        // Tests that share the server must not find a window manager announced.
        XDeleteProperty (impl->display, impl->root, impl->atom ("_NET_SUPPORTING_WM_CHECK"));
        XDeleteProperty (impl->display, impl->root, impl->atom ("_NET_SUPPORTED"));
        XDeleteProperty (impl->display, impl->root, impl->atom ("_NET_WORKAREA"));
        XDeleteProperty (impl->display, impl->root, impl->atom ("_NET_CURRENT_DESKTOP"));
        // Closing destroys the windows made on this connection, such as the check window and the
        // frames. Properties on the root would outlive it, which is why they are deleted above.
        XCloseDisplay (impl->display);
    }

    unsigned long StandInWindowManager::rootWindow() const
    {
        return impl->root;
    }

    void StandInWindowManager::announce (const juce::StringArray& supported, bool stale)
    {
        auto* d = impl->display;
        const auto check = XCreateSimpleWindow (d, impl->root, -10, -10, 1, 1, 0, 0, 0);
        // A client verifies a window manager by following the root's property to the check window,
        // which must name itself. A stale one names the root instead, as if left behind by a
        // manager that has gone.
        const auto named = stale ? impl->root : check;

        XChangeProperty (d, impl->root, impl->atom ("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&check), 1);
        XChangeProperty (d, check, impl->atom ("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&named), 1);

        // Xlib takes 32-bit property items as an array of long, even where long has 64 bits.
        std::vector<long> atoms;

        for (const auto& name : supported)
            atoms.push_back ((long) impl->atom (name.toRawUTF8()));

        XChangeProperty (d, impl->root, impl->atom ("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (atoms.data()), (int) atoms.size());
        XSync (d, False);
    }

    void StandInWindowManager::refuseClientMoves()
    {
        // XSelectInput replaces this connection's whole mask, so the notify bit is repeated. The
        // server grants the redirect bit to one client per window, so no other window manager may
        // be running.
        XSelectInput (impl->display, impl->root, SubstructureNotifyMask | SubstructureRedirectMask);
        XSync (impl->display, False);
        impl->redirecting = true;
    }

    unsigned long StandInWindowManager::frame (juce::Component& window, juce::Point<int> at)
    {
        auto* d = impl->display;
        const auto client = (::Window) nativeWindowOf (window);
        const auto frameWindow = XCreateSimpleWindow (d, impl->root, at.x, at.y, (unsigned) window.getWidth(), (unsigned) window.getHeight(), 0, 0, 0);
        // As a real window manager does, it keeps the say over what happens inside
        // its frame: the client's own requests come to it, and are dropped.
        XSelectInput (d, frameWindow, SubstructureRedirectMask | SubstructureNotifyMask);
        XMapWindow (d, frameWindow);
        // The client fills the frame from its corner, with no border or title bar. If it was
        // mapped, the server unmaps and maps it again here, which shows in the log when it is the
        // observed window.
        XReparentWindow (d, client, frameWindow, 0, 0);
        XSync (d, False);
        return frameWindow;
    }

    void StandInWindowManager::moveFrame (unsigned long frameWindow, juce::Point<int> to)
    {
        // Only the frame moves. The client keeps its place within it, so the server sends it no
        // ConfigureNotify of its own.
        XMoveWindow (impl->display, (::Window) frameWindow, to.x, to.y);
        XSync (impl->display, False);
    }

    void StandInWindowManager::setCardinal (unsigned long window, const char* name, unsigned long value)
    {
        XChangeProperty (impl->display, (::Window) window, impl->atom (name), XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&value), 1);
        XSync (impl->display, False);
    }

    void StandInWindowManager::setCardinals (unsigned long window, const char* name, const std::vector<unsigned long>& values)
    {
        XChangeProperty (impl->display, (::Window) window, impl->atom (name), XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (values.data()), (int) values.size());
        XSync (impl->display, False);
    }

    // Reads the first item of a cardinal property; an absent property or one of another type gives
    // no value.
    std::optional<unsigned long> StandInWindowManager::cardinal (unsigned long window, const char* name)
    {
        std::optional<unsigned long> value;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (impl->display, (::Window) window, impl->atom (name), 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success && data != nullptr)
        {
            if (format == 32 && count == 1)
                value = *reinterpret_cast<const unsigned long*> (data) & 0xffffffffUL;

            XFree (data);
        }

        return value;
    }

    void StandInWindowManager::warpPointer (juce::Point<int> screenPosition)
    {
        XWarpPointer (impl->display, None, impl->root, 0, 0, 0, 0, screenPosition.x, screenPosition.y);
        XSync (impl->display, False);
    }

    juce::Point<int> StandInWindowManager::serverPosition (juce::Component& window)
    {
        int x = 0, y = 0;
        ::Window child = 0;
        // Asks the server where the window's corner is on the root, however deeply it is framed: a
        // client at 0, 0 in a frame at 100, 50 gives 100, 50.
        XTranslateCoordinates (impl->display, (::Window) nativeWindowOf (window), impl->root, 0, 0, &x, &y, &child);
        return { x, y };
    }

    void StandInWindowManager::observe (unsigned long window)
    {
        impl->observedWindow = (::Window) window;
        // Event masks are kept per client, so this does not disturb what the framework selected on
        // its own window.
        XSelectInput (impl->display, (::Window) window, StructureNotifyMask | PropertyChangeMask);
        XSync (impl->display, False);
    }

    // Sends the window a selection request and waits for the reply. As the client takes its events
    // in order, the reply shows that it has got past those queued before. The timeout applies to
    // each of the two rounds.
    bool StandInWindowManager::waitUntilHandled (juce::Component& window, int timeoutMilliseconds)
    {
        auto* d = impl->display;
        const auto client = (::Window) nativeWindowOf (window);

        if (client == 0)
            return false;

        if (impl->requestor == 0)
            impl->requestor = XCreateSimpleWindow (d, impl->root, -10, -10, 1, 1, 0, 0, 0);

        // Twice: the server may take the first from here before a request another
        // client had already sent, but not the second as well.
        for (int i = 0; i < 2; ++i)
        {
            XEvent event {};
            event.xselectionrequest.type = SelectionRequest;
            event.xselectionrequest.display = d;
            event.xselectionrequest.owner = client;
            event.xselectionrequest.requestor = impl->requestor;
            event.xselectionrequest.selection = impl->atom ("_TALVORIN_TEST_MARK");
            event.xselectionrequest.target = impl->atom ("_TALVORIN_TEST_MARK");
            event.xselectionrequest.property = None;
            event.xselectionrequest.time = CurrentTime;
            // With an empty event mask the event goes to the client that created the window.
            XSendEvent (d, client, False, NoEventMask, &event);
            XFlush (d);

            // Answers are counted only in pump(), so none can slip by between the sending and this
            // reading.
            const auto before = impl->answers;

            if (! pumpUntil ([&] { return pump() && impl->answers > before; }, timeoutMilliseconds))
                return false;
        }

        return true;
    }

    // Handles what has arrived without blocking, as XNextEvent is only called while something is
    // pending. The result is always true, so that a condition can start with it.
    bool StandInWindowManager::pump()
    {
        auto* d = impl->display;

        while (XPending (d) > 0)
        {
            XEvent event;
            XNextEvent (d, &event);

            // This is the window the event was selected on, not the one it tells about. The root's
            // own notices of the same mapping carry the root here and are not logged twice.
            if (event.xany.window == impl->observedWindow && impl->observedWindow != 0)
            {
                if (event.type == MapNotify)
                    observed.add ("MapNotify");
                else if (event.type == UnmapNotify)
                    observed.add ("UnmapNotify");
                else if (event.type == PropertyNotify)
                {
                    auto* name = XGetAtomName (d, event.xproperty.atom);
                    observed.add ("PropertyNotify " + juce::String (name));
                    XFree (name);
                }
            }

            if (event.type == SelectionNotify && event.xselection.requestor == impl->requestor)
                ++impl->answers;

            if (event.type == MapRequest)
            {
                // Under redirection the server leaves mapping to this connection, so without this
                // the window would never appear.
                XMapWindow (d, event.xmaprequest.window);
            }
            else if (event.type == ClientMessage && event.xclient.message_type == impl->atom ("_NET_WM_MOVERESIZE"))
            {
                std::array<long, 5> data {};
                std::copy (event.xclient.data.l, event.xclient.data.l + 5, data.begin());
                moveResizeRequests.push_back (data);
            }

            // ConfigureRequests are dropped: the window stays where it is.
        }

        // Sends out any mapping requested above, which may still sit in Xlib's buffer.
        XFlush (d);
        return true;
    }
} // namespace test
