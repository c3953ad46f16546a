#include "platform/x11/WindowConnection.h"

namespace platform
{
    namespace
    {
        // Any client may send any event to the window; only the server's own
        // say that it was mapped, unmapped, destroyed or reparented. (A
        // synthetic ConfigureNotify is the window manager's word on where the
        // window is, which the framework reads for itself.)
        bool changesStructure (const XEvent& event) noexcept
        {
            return event.type == MapNotify || event.type == UnmapNotify || event.type == DestroyNotify || event.type == ReparentNotify;
        }
    } // namespace

    //==============================================================================
    WindowConnection::WindowConnection (Listener& l)
        : listener (l),
          display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;

        root = DefaultRootWindow (display);
        XSelectInput (display, root, PropertyChangeMask);
        juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display), [this] (int) { readEvents(); });
    }

    WindowConnection::~WindowConnection()
    {
        // A pending update would otherwise read from the display closed below.
        cancelPendingUpdate();

        if (display == nullptr)
            return;

        // Must come before the close: the descriptor number is read from the open display, and the
        // callback holds this object.
        juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
        XCloseDisplay (display);
    }

    void WindowConnection::setCardinal (::Window target, Atom property, Atom type, unsigned long value) const
    {
        XChangeProperty (display, target, property, type, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&value), 1);
    }

    void WindowConnection::watch (::Window window)
    {
        // The old frame is forgotten first, so findFrame below treats whatever it finds as new and
        // selects events on it.
        client = window;
        frame = 0;
        mapped = false;

        // Selected before the attributes are read, so a map in between shows up in the reading or
        // as an event, never in neither.
        XSelectInput (display, client, StructureNotifyMask | PropertyChangeMask | ExposureMask);

        XWindowAttributes attributes;

        // IsUnviewable, a mapped window under an unmapped ancestor, counts as mapped too.
        if (XGetWindowAttributes (display, client, &attributes) != 0)
            mapped = attributes.map_state != IsUnmapped;

        findFrame();
    }

    std::optional<juce::Rectangle<int>> WindowConnection::serverBounds()
    {
        if (client == 0)
            return {};

        ::Window treeRoot = 0, child = 0;
        int x = 0, y = 0, rootX = 0, rootY = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;

        // XGetGeometry gives x and y relative to the parent, which may be the frame, so the
        // window's origin is translated to the root: borderless, at (4, 24) in a frame at (100,
        // 100), it comes out at (104, 124).
        const auto answered = XGetGeometry (display, client, &treeRoot, &x, &y, &width, &height, &border, &depth) != 0
                              && XTranslateCoordinates (display, client, treeRoot, 0, 0, &rootX, &rootY, &child) != 0;

        // Round trips can leave events in Xlib's queue that the socket no
        // longer announces.
        if (XQLength (display) > 0)
            triggerAsyncUpdate();

        // Checked only after the queue, so that events left by a failed round trip are still read.
        if (! answered)
            return {};

        return juce::Rectangle<int> (rootX, rootY, (int) width, (int) height);
    }

    void WindowConnection::sendConfigureNotify()
    {
        if (client == 0)
            return;

        // Position and size stay zero in this event; it serves as a prompt and carries no
        // geometry.
        XEvent event {};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.send_event = True;
        event.xconfigure.display = display;
        event.xconfigure.event = client;
        event.xconfigure.window = client;
        event.xconfigure.above = None;
        XSendEvent (display, client, False, NoEventMask, &event);
        XFlush (display);
    }

    void WindowConnection::readQueuedEventsSoon()
    {
        // During a read, the loop in readEvents picks up such events itself.
        if (! reading && XQLength (display) > 0)
            triggerAsyncUpdate();
    }

    //==============================================================================
    void WindowConnection::readEvents()
    {
        if (reading)
            return;

        const juce::ScopedValueSetter<bool> busy (reading, true);

        // In turns, like the framework's reader: a storm at the window must
        // not keep the rest of the loop waiting.
        while (XPending (display) > 0)
        {
            if (! turns.mayTakeAnother (true))
                return;

            XEvent event;
            XNextEvent (display, &event);
            turns.took();
            handle (event);
        }

        turns.finished();
    }

    void WindowConnection::handle (const XEvent& event)
    {
        if (listener.takeEvent (event))
            return;

        const auto target = event.xany.window;

        if (event.xany.send_event && changesStructure (event))
            return;

        if (target == root)
        {
            if (event.type == PropertyNotify)
                listener.rootPropertyChanged (event.xproperty);

            return;
        }

        if (target == frame && frame != 0)
        {
            if (event.type == ConfigureNotify && event.xconfigure.window == frame && ! event.xconfigure.send_event)
            {
                // Only when the frame has moved: it also grows with every step
                // of a corner drag, and a reading taken before the window
                // manager has applied the next step would hand the framework
                // the size of the step before, which the face then holds to.
                const juce::Point<int> at (event.xconfigure.x, event.xconfigure.y);

                if (at != framePosition)
                {
                    framePosition = at;
                    listener.frameMoved();
                }
            }
            else if (event.type == PropertyNotify)
                listener.framePropertyChanged (event.xproperty.atom);
            else if (event.type == DestroyNotify && event.xdestroywindow.window == frame)
                frame = 0;

            return;
        }

        if (target != client || client == 0)
            return;

        switch (event.type)
        {
            case MapNotify:
                mapped = true;
                findFrame();
                listener.windowMapped();
                break;

            case UnmapNotify:
                mapped = false;
                listener.windowUnmapped();
                break;

            case Expose:
                if (event.xexpose.count == 0)
                    listener.windowExposed();
                break;

            case ConfigureNotify:
                if (! event.xconfigure.send_event)
                    listener.windowConfigured ({ event.xconfigure.width, event.xconfigure.height });
                break;

            case ReparentNotify:
                findFrame();
                listener.windowReparented();
                break;

            case PropertyNotify:
                listener.windowPropertyChanged (event.xproperty.atom);
                break;

            case DestroyNotify:
                client = frame = 0;
                break;

            default:
                break;
        }
    }

    void WindowConnection::findFrame()
    {
        // The window manager's frame is the child of the root that holds ours.
        auto top = client;

        for (;;)
        {
            ::Window treeRoot = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;

            // When the query fails, the frame known so far stays in place.
            if (XQueryTree (display, top, &treeRoot, &parent, &children, &count) == 0)
                return;

            // Xlib allocates the list of children even though only the parent is wanted here.
            if (children != nullptr)
                XFree (children);

            if (parent == 0 || parent == treeRoot)
                break;

            top = parent;
        }

        // A client directly under the root has no frame, which is recorded as 0.
        const auto newFrame = top != client ? top : (::Window) 0;

        // An unchanged frame keeps its recorded position, so finding it again does not make the
        // next resize look like a move.
        if (newFrame == frame)
            return;

        frame = newFrame;
        // Reset so that the new frame's first ConfigureNotify counts as a move, unless it really
        // lies at (-1, -1).
        framePosition = { -1, -1 };

        // Events still coming from a former frame match neither window in handle and are dropped
        // there.
        if (frame != 0)
            XSelectInput (display, frame, StructureNotifyMask | PropertyChangeMask);
    }
} // namespace platform
