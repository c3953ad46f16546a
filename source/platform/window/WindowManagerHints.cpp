#include "platform/window/WindowManagerHints.h"

#include "platform/displays/ScreenChanges.h"
#include "platform/displays/WorkArea.h"

#include <optional>

#if JUCE_LINUX || JUCE_BSD
    #include "platform/x11/WindowBackground.h"
    #include "platform/x11/WorkspaceHints.h"
    #include "platform/x11/XProperty.h"

    #include <TalvorinIcon.h>
    #include <X11/Xutil.h>
#endif

namespace platform
{
#if JUCE_LINUX || JUCE_BSD
    //==============================================================================
    // JUCE's own display connection is not part of its public API, and it hands
    // nobody the events it reads. A connection of ours can set properties on the
    // window and, selecting events on the window, its frame and the root, hears
    // what the window manager does to them.
    struct WindowManagerHints::Link final : private juce::Timer,
                                            private juce::AsyncUpdater
    {
        explicit Link (WindowManagerHints& o)
            : owner (o),
              display (XOpenDisplay (nullptr))
        {
            if (display == nullptr)
                return;

            root = DefaultRootWindow (display);
            opacityAtom = atom ("_NET_WM_WINDOW_OPACITY");
            wmStateAtom = atom ("WM_STATE");
            workAreaAtom = atom ("_NET_WORKAREA");
            currentDesktopAtom = atom ("_NET_CURRENT_DESKTOP");
            windowManagerCheckAtom = atom ("_NET_SUPPORTING_WM_CHECK");

            XSelectInput (display, root, PropertyChangeMask);
            screenChanges = std::make_unique<ScreenChanges> (display, [this] { screensChanged(); });
            juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display), [this] (int) { readEvents(); });
        }

        ~Link() override
        {
            stopTimer();
            cancelPendingUpdate();
            screenChanges = nullptr;

            if (display == nullptr)
                return;

            juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
            XCloseDisplay (display);
        }

        bool isValid() const noexcept { return display != nullptr; }

        Atom atom (const char* name) const { return XInternAtom (display, name, False); }

        // Format-32 properties are passed to Xlib as longs, whatever their size.
        void setCardinal (::Window target, Atom property, Atom type, unsigned long value) const
        {
            XChangeProperty (display, target, property, type, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&value), 1);
        }

        //==============================================================================
        void watch (::Window newClient)
        {
            // The old window was the framework's and is gone by now; its events
            // simply stop.
            client = newClient;
            frame = 0;
            mapped = false;

            XSelectInput (display, client, StructureNotifyMask | PropertyChangeMask | ExposureMask);

            XWindowAttributes attributes;

            if (XGetWindowAttributes (display, client, &attributes) != 0)
                mapped = attributes.map_state != IsUnmapped;

            findFrame();
        }

        void writeOpacity()
        {
            if (client == 0)
                return;

            const auto opacity = wantedOpacity();

            if (opacity == 0xffffffffu)
                XDeleteProperty (display, client, opacityAtom);
            else
                setCardinal (client, opacityAtom, XA_CARDINAL, opacity);

            writeFrameOpacity();
        }

        void writeFrameOpacity()
        {
            // Written even when opaque: the frame may carry a translucent value
            // from before, and the window manager's own value there is opaque.
            if (frame != 0)
                setCardinal (frame, opacityAtom, XA_CARDINAL, wantedOpacity());

            XFlush (display);
        }

        void keepFrameOpacity()
        {
            // fluxbox puts its own value back on the frame at every focus change,
            // and again whenever the window's own value changes, so only the frame
            // is written here. Should a window manager answer each write with one
            // of its own, it keeps the last word after a few rounds rather than
            // the two of them spinning.
            if (frameOpacity() == wantedOpacity())
                return;

            const auto now = juce::Time::getMillisecondCounter();

            if (now - frameRewritesSince > 1000)
            {
                frameRewritesSince = now;
                frameRewrites = 0;
            }

            if (++frameRewrites <= maxFrameRewritesPerSecond)
                writeFrameOpacity();
        }

        unsigned long wantedOpacity() const noexcept { return opacityValueFor (owner.window.getAlpha()); }

        std::optional<unsigned long> frameOpacity() const
        {
            const auto values = readProperty32 (display, frame, opacityAtom, XA_CARDINAL, 1);
            return values.size() == 1 ? std::optional (values.front()) : std::nullopt;
        }

        void askFrameworkToReadPosition()
        {
            // Only once the window is mapped: until the window manager has taken
            // it on, the server still holds the 1 x 1 window at 0, 0 that the
            // framework first made, the framework's own requests for its size and
            // place wait at the window manager, and a reading then would hand the
            // framework that sliver, which the face would answer by shrinking the
            // window to its least size in the corner. The map itself asks again.
            if (mapped)
                sendConfigureNotify();
        }

        void sendConfigureNotify()
        {
            if (client == 0)
                return;

            // The framework answers any ConfigureNotify by asking the server where
            // the window is. Sent with no event mask, it reaches only the client
            // that made the window, never the window manager.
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

        /** Where the server has the window, in its own pixels. */
        std::optional<juce::Rectangle<int>> serverBounds()
        {
            if (client == 0)
                return {};

            ::Window treeRoot = 0, child = 0;
            int x = 0, y = 0, rootX = 0, rootY = 0;
            unsigned int width = 0, height = 0, border = 0, depth = 0;

            const auto answered = XGetGeometry (display, client, &treeRoot, &x, &y, &width, &height, &border, &depth) != 0
                                  && XTranslateCoordinates (display, client, treeRoot, 0, 0, &rootX, &rootY, &child) != 0;

            // Round trips can leave events in Xlib's queue that the socket no
            // longer announces.
            if (XQLength (display) > 0)
                triggerAsyncUpdate();

            if (! answered)
                return {};

            return juce::Rectangle<int> (rootX, rootY, (int) width, (int) height);
        }

        bool serverAgreesWithFramework()
        {
            auto* peer = owner.window.getPeer();
            const auto physical = peer != nullptr ? serverBounds() : std::nullopt;
            return physical.has_value() && juce::Desktop::getInstance().getDisplays().physicalToLogical (*physical) == peer->getBounds();
        }

        /** The displays' usable areas, read on this connection, kept big enough
            for the window at its least size. Also run from outside the reader:
            Xlib may queue events while it waits for the replies, and the
            connection will not then look readable.
        */
        void applyUsableAreas()
        {
            platform::honourWorkArea (display, leastWindowSize);

            if (! reading && XQLength (display) > 0)
                triggerAsyncUpdate();
        }

        void screensChanged()
        {
            // The framework has just rebuilt its list: the usable areas first,
            // as the window is placed in them.
            applyUsableAreas();

            if (mapped)
                if (const auto physical = serverBounds())
                    bringBackOnScreen (owner.window, juce::Desktop::getInstance().getDisplays().physicalToLogical (*physical));

            if (owner.listener != nullptr)
                owner.listener->screensChanged();

            // Its peer re-reads its bounds and the scale of the monitor it is on.
            askFrameworkToReadPosition();
        }

        void handleAsyncUpdate() override { readEvents(); }

        /** Reads what has arrived; also run after our own requests, since Xlib may
            have queued events while it waited for a reply, and the connection
            will not then look readable.
        */
        void readEvents()
        {
            if (reading)
                return;

            const juce::ScopedValueSetter<bool> busy (reading, true);

            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
                handle (event);
            }
        }

        // Any client may send any event to the window; only the server's own
        // say that it was mapped, unmapped, destroyed or reparented. (A
        // synthetic ConfigureNotify is the window manager's word on where the
        // window is, which the framework reads for itself.)
        static bool changesStructure (const XEvent& event) noexcept
        {
            return event.type == MapNotify || event.type == UnmapNotify || event.type == DestroyNotify || event.type == ReparentNotify;
        }

        void handle (const XEvent& event)
        {
            if (screenChanges != nullptr && screenChanges->handle (event))
                return;

            const auto target = event.xany.window;

            if (event.xany.send_event && changesStructure (event))
                return;

            if (target == root)
            {
                if (event.type == PropertyNotify && (event.xproperty.atom == workAreaAtom || event.xproperty.atom == currentDesktopAtom))
                    applyUsableAreas();
                else if (isNewWindowManager (event))
                    owner.describeNewPeer();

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
                        askFrameworkToReadPosition();
                    }
                }
                else if (event.type == PropertyNotify && event.xproperty.atom == opacityAtom)
                    keepFrameOpacity();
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
                    writeOpacity();
                    writeAgainShortly();

                    // The window manager may have moved its frame while the
                    // window was unmapped, which was not worth telling then.
                    askFrameworkToReadPosition();

                    if (owner.listener != nullptr)
                        owner.listener->windowShown();
                    break;

                case UnmapNotify:
                    mapped = false;

                    if (owner.listener != nullptr)
                        owner.listener->windowHidden();
                    break;

                case Expose:
                    if (event.xexpose.count == 0 && owner.listener != nullptr)
                        owner.listener->windowExposed();
                    break;

                case ConfigureNotify:
                    if (! event.xconfigure.send_event && owner.listener != nullptr)
                        owner.listener->windowConfigured();
                    break;

                case ReparentNotify:
                    findFrame();
                    writeOpacity();
                    break;

                case PropertyNotify:
                    // A restore that keeps the window mapped shows only here.
                    if (event.xproperty.atom == wmStateAtom && mapped)
                        writeOpacity();
                    break;

                case DestroyNotify:
                    client = frame = 0;
                    break;

                default:
                    break;
            }
        }

        // A window manager announces itself on the root as it starts. One that
        // starts after the window, or in place of another, reads the window as it
        // takes it on, and finds there whatever state the one before left (the
        // user may have turned always-on-top off under it): it is told
        // everything again.
        bool isNewWindowManager (const XEvent& event) const noexcept
        {
            return event.type == PropertyNotify && ! event.xany.send_event && event.xproperty.atom == windowManagerCheckAtom
                   && event.xproperty.state == PropertyNewValue;
        }

        // mutter under Wayland attaches the opacity to what draws the window,
        // which it makes only once the window's first frame has reached it; on
        // a busy machine that can be after the map. The same value again costs
        // nothing elsewhere.
        void writeAgainShortly()
        {
            lateWrites = 2;
            startTimer (250);
        }

        void timerCallback() override
        {
            writeOpacity();
            readEvents();

            if (--lateWrites > 0)
                startTimer (1000);
            else
                stopTimer();
        }

        void findFrame()
        {
            // The window manager's frame is the child of the root that holds ours.
            auto top = client;

            for (;;)
            {
                ::Window treeRoot = 0, parent = 0;
                ::Window* children = nullptr;
                unsigned int count = 0;

                if (XQueryTree (display, top, &treeRoot, &parent, &children, &count) == 0)
                    return;

                if (children != nullptr)
                    XFree (children);

                if (parent == 0 || parent == treeRoot)
                    break;

                top = parent;
            }

            const auto newFrame = top != client ? top : (::Window) 0;

            if (newFrame == frame)
                return;

            frame = newFrame;
            framePosition = { -1, -1 };

            if (frame != 0)
                XSelectInput (display, frame, StructureNotifyMask | PropertyChangeMask);
        }

        WindowManagerHints& owner;
        Display* display = nullptr;
        std::unique_ptr<ScreenChanges> screenChanges;
        ::Window root = 0, client = 0, frame = 0;
        juce::Point<int> framePosition { -1, -1 };
        Atom opacityAtom = None, wmStateAtom = None, workAreaAtom = None, currentDesktopAtom = None;
        Atom windowManagerCheckAtom = None;
        bool reading = false, mapped = false;
        juce::Point<int> leastWindowSize;

        static constexpr int maxFrameRewritesPerSecond = 10;
        juce::uint32 frameRewritesSince = 0;
        int frameRewrites = 0, lateWrites = 0;

        JUCE_DECLARE_NON_COPYABLE (Link)
    };

    namespace
    {
        ::Window nativeWindowOf (juce::Component& window)
        {
            if (auto* peer = window.getPeer(); peer != nullptr && window.isOnDesktop())
                return (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

            return 0;
        }
    } // namespace
#else
    struct WindowManagerHints::Link
    {
    };
#endif

    //==============================================================================
    WindowManagerHints::WindowManagerHints (juce::Component& w)
        : juce::ComponentMovementWatcher (&w),
          window (w)
    {
#if JUCE_LINUX || JUCE_BSD
        link = std::make_unique<Link> (*this);

        if (! link->isValid())
            link = nullptr;

#endif
        // Before the window is placed: it is centred in its display's usable area.
        honourWorkArea ({});
        describeNewPeer();
    }

    WindowManagerHints::~WindowManagerHints() = default;

    juce::uint32 WindowManagerHints::opacityValueFor (float alpha) noexcept
    {
        // JUCE keeps a component's alpha in eight bits, and 0x01010101 is exactly
        // 0xffffffff / 255, so each of its levels maps to an exact property value
        // (0.8 gives 0xcccccccc).
        const auto level = (juce::uint32) juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f));
        return level * 0x01010101u;
    }

    void WindowManagerHints::update()
    {
#if JUCE_LINUX || JUCE_BSD
        if (link != nullptr)
        {
            link->writeOpacity();
            link->readEvents();
        }
#endif
    }

    bool WindowManagerHints::isShown() const noexcept
    {
#if JUCE_LINUX || JUCE_BSD
        if (link != nullptr)
            return link->mapped;
#endif
        return window.isShowing();
    }

    void WindowManagerHints::honourWorkArea (juce::Point<int> leastWindowSize)
    {
#if JUCE_LINUX || JUCE_BSD
        if (link != nullptr)
        {
            // None given (a window without its content yet, or any more): the
            // size in force stays.
            if (leastWindowSize != juce::Point<int>())
                link->leastWindowSize = leastWindowSize;

            link->applyUsableAreas();
            return;
        }
#endif
        platform::honourWorkArea (nullptr, leastWindowSize);
    }

    bool WindowManagerHints::askFrameworkToRereadBounds()
    {
#if JUCE_LINUX || JUCE_BSD
        if (link == nullptr || ! link->serverAgreesWithFramework())
            return false;

        // Mapped or not: where the two agree, a reading moves nothing.
        link->sendConfigureNotify();
#endif
        return true;
    }

    void WindowManagerHints::componentMovedOrResized (bool wasMoved, bool wasResized)
    {
#if JUCE_LINUX || JUCE_BSD
        // Only plain moves: a window manager applies a resize a moment later, and
        // reading the old size back in between would fight the resizer.
        if (link != nullptr && wasMoved && ! wasResized)
            link->askFrameworkToReadPosition();
#else
        juce::ignoreUnused (wasMoved, wasResized);
#endif
    }

    void WindowManagerHints::describeNewPeer()
    {
#if JUCE_LINUX || JUCE_BSD
        const auto handle = nativeWindowOf (window);

        if (link == nullptr || handle == 0)
            return;

        auto* display = link->display;
        link->watch (handle);

        // The framework's peers are always top-level, temporary ones (menus) excepted.
        const auto topLevel = (window.getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) == 0;

        if (topLevel)
            link->setCardinal (handle, link->atom ("_NET_WM_WINDOW_TYPE"), XA_ATOM, link->atom ("_NET_WM_WINDOW_TYPE_NORMAL"));

        // The framework puts always-on-top on a new window only; a window
        // manager that comes later may find it taken off under the one before.
        if (window.isAlwaysOnTop())
            askForWindowState (display, handle, link->atom ("_NET_WM_STATE_ABOVE"), true);

        // EWMH pagers, task bars and window managers read the title from here and
        // prefer it to WM_NAME, which is all that JUCE sets.
        const auto title = window.getName().toStdString();
        XChangeProperty (display,
                         handle,
                         link->atom ("_NET_WM_NAME"),
                         link->atom ("UTF8_STRING"),
                         8,
                         PropModeReplace,
                         reinterpret_cast<const unsigned char*> (title.data()),
                         (int) title.size());

        // Window managers read the class once, as they take the window on; every
        // window here gets its peers before it is first shown.
        if (auto* app = juce::JUCEApplicationBase::getInstance())
        {
            auto instanceName = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();
            auto className = app->getApplicationName().trim();

            XClassHint hint;
            hint.res_name = const_cast<char*> (instanceName.toRawUTF8());
            hint.res_class = const_cast<char*> (className.toRawUTF8());
            XSetClassHint (display, handle, &hint);
        }

        // The framework's peer knows how to hand an image to the window manager;
        // it merely never does so for a window on its own.
        window.getPeer()->setIcon (juce::ImageCache::getFromMemory (TalvorinIcon::talvorin64_png, TalvorinIcon::talvorin64_pngSize));

        // A clock floats above everything, on every workspace. A peer made for a
        // visible component has been asked to map already, and a window manager
        // may have taken it on before these properties landed.
        if (topLevel)
            showOnEveryWorkspace (display, handle, window.isVisible());

        if (auto* resizable = dynamic_cast<juce::ResizableWindow*> (&window))
            fillUncoveredAreasWith (display, handle, resizable->getBackgroundColour());

        // On the same connection: a new peer starts without the property. Synced,
        // so that all of this is in place before the framework maps the window.
        link->writeOpacity();
        XSync (display, False);
        link->readEvents();
#endif
    }
} // namespace platform
