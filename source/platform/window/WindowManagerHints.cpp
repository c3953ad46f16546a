#include "platform/window/WindowManagerHints.h"

#include "platform/displays/ScreenChanges.h"
#include "platform/displays/WorkArea.h"

#include <optional>

#if JUCE_LINUX || JUCE_BSD
    #include "platform/x11/WindowBackground.h"
    #include "platform/x11/WindowConnection.h"
    #include "platform/x11/WindowIdentity.h"
    #include "platform/x11/WindowOpacity.h"
    #include "platform/x11/WorkspaceHints.h"
#endif

namespace platform
{
#if JUCE_LINUX || JUCE_BSD
    //==============================================================================
    // Our own connection to the server and what hangs on it: the window's
    // opacity, the monitors' changes, and the window manager's doings that the
    // framework does not hear of.
    struct WindowManagerHints::Link final : private WindowConnection::Listener
    {
        explicit Link (WindowManagerHints& o)
            : owner (o),
              connection (*this)
        {
            if (! connection.isValid())
                return;

            opacity = std::make_unique<WindowOpacity> (connection, [this] { return owner.window.getAlpha(); });
            wmStateAtom = connection.atom ("WM_STATE");
            workAreaAtom = connection.atom ("_NET_WORKAREA");
            currentDesktopAtom = connection.atom ("_NET_CURRENT_DESKTOP");
            windowManagerCheckAtom = connection.atom ("_NET_SUPPORTING_WM_CHECK");
            screenChanges = std::make_unique<ScreenChanges> (connection.getDisplay(), [this] { screensChanged(); });
        }

        ~Link() override
        {
            screenChanges = nullptr;
            opacity = nullptr;
        }

        bool isValid() const noexcept { return connection.isValid(); }

        void askFrameworkToReadPosition()
        {
            // Only once the window is mapped: until the window manager has taken
            // it on, the server still holds the 1 x 1 window at 0, 0 that the
            // framework first made, the framework's own requests for its size and
            // place wait at the window manager, and a reading then would hand the
            // framework that sliver, which the face would answer by shrinking the
            // window to its least size in the corner. The map itself asks again.
            if (connection.isMapped())
                connection.sendConfigureNotify();
        }

        bool serverAgreesWithFramework()
        {
            auto* peer = owner.window.getPeer();
            const auto physical = peer != nullptr ? connection.serverBounds() : std::nullopt;
            return physical.has_value() && juce::Desktop::getInstance().getDisplays().physicalToLogical (*physical) == peer->getBounds();
        }

        /** The displays' usable areas, read on this connection, kept big enough
            for the window at its least size. Also run from outside the reader.
        */
        void applyUsableAreas()
        {
            platform::honourWorkArea (connection.getDisplay(), leastWindowSize);
            connection.readQueuedEventsSoon();
        }

        void screensChanged()
        {
            // The framework has just rebuilt its list: the usable areas first,
            // as the window is placed in them.
            applyUsableAreas();

            if (connection.isMapped())
                if (const auto physical = connection.serverBounds())
                    bringBackOnScreen (owner.window, juce::Desktop::getInstance().getDisplays().physicalToLogical (*physical));

            if (owner.listener != nullptr)
                owner.listener->screensChanged();

            // Its peer re-reads its bounds and the scale of the monitor it is on.
            askFrameworkToReadPosition();
        }

        //==============================================================================
        bool takeEvent (const XEvent& event) override
        {
            return screenChanges != nullptr && screenChanges->handle (event);
        }

        void rootPropertyChanged (const XPropertyEvent& event) override
        {
            if (event.atom == workAreaAtom || event.atom == currentDesktopAtom)
                applyUsableAreas();
            else if (isNewWindowManager (event))
                owner.describeNewPeer();
        }

        // A window manager announces itself on the root as it starts. One that
        // starts after the window, or in place of another, reads the window as it
        // takes it on, and finds there whatever state the one before left (the
        // user may have turned always-on-top off under it): it is told
        // everything again.
        bool isNewWindowManager (const XPropertyEvent& event) const noexcept
        {
            return ! event.send_event && event.atom == windowManagerCheckAtom && event.state == PropertyNewValue;
        }

        void frameMoved() override { askFrameworkToReadPosition(); }
        void framePropertyChanged (Atom property) override { opacity->framePropertyChanged (property); }

        void windowMapped() override
        {
            opacity->writeNowAndShortly();

            // The window manager may have moved its frame while the window was
            // unmapped, which was not worth telling then.
            askFrameworkToReadPosition();

            if (owner.listener != nullptr)
                owner.listener->windowShown();
        }

        void windowUnmapped() override
        {
            if (owner.listener != nullptr)
                owner.listener->windowHidden();
        }

        void windowExposed() override
        {
            if (owner.listener != nullptr)
                owner.listener->windowExposed();
        }

        void windowConfigured (juce::Point<int> physicalSize) override
        {
            if (owner.listener != nullptr)
                owner.listener->windowConfigured();

            if (owner.onConfigured != nullptr)
            {
                const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (owner.window.getScreenBounds());
                const auto scale = display != nullptr ? display->scale : 1.0;
                owner.onConfigured ((physicalSize.toDouble() / scale).roundToInt());
            }
        }

        void windowReparented() override { opacity->write(); }

        void windowPropertyChanged (Atom property) override
        {
            // A restore that keeps the window mapped shows only here.
            if (property == wmStateAtom && connection.isMapped())
                opacity->write();
        }

        //==============================================================================
        WindowManagerHints& owner;
        WindowConnection connection;
        std::unique_ptr<WindowOpacity> opacity;
        std::unique_ptr<ScreenChanges> screenChanges;
        Atom wmStateAtom = None, workAreaAtom = None, currentDesktopAtom = None, windowManagerCheckAtom = None;
        juce::Point<int> leastWindowSize;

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

    void WindowManagerHints::update()
    {
#if JUCE_LINUX || JUCE_BSD
        if (link != nullptr)
        {
            link->opacity->write();
            link->connection.readEvents();
        }
#endif
    }

    bool WindowManagerHints::isShown() const noexcept
    {
#if JUCE_LINUX || JUCE_BSD
        if (link != nullptr)
            return link->connection.isMapped();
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
        link->connection.sendConfigureNotify();
#endif
        return true;
    }

    void WindowManagerHints::askAgainFor (juce::Rectangle<int> bounds)
    {
#if JUCE_LINUX || JUCE_BSD
        const auto handle = nativeWindowOf (window);

        if (link == nullptr || handle == 0)
            return;

        const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (bounds);
        XMoveResizeWindow (link->connection.getDisplay(), handle, physical.getX(), physical.getY(), (unsigned int) juce::jmax (1, physical.getWidth()), (unsigned int) juce::jmax (1, physical.getHeight()));
        XFlush (link->connection.getDisplay());
#else
        juce::ignoreUnused (bounds);
#endif
    }

    std::optional<juce::Rectangle<int>> WindowManagerHints::boundsOnServer()
    {
#if JUCE_LINUX || JUCE_BSD
        if (link != nullptr && link->connection.isMapped())
            if (const auto physical = link->connection.serverBounds())
                return juce::Desktop::getInstance().getDisplays().physicalToLogical (*physical);
#endif
        return {};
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

        auto& connection = link->connection;
        auto* display = connection.getDisplay();
        connection.watch (handle);

        // The framework's peers are always top-level, temporary ones (menus) excepted.
        const auto topLevel = (window.getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) == 0;

        describeWindow (display, handle, window, topLevel);

        // The framework puts always-on-top on a new window only; a window
        // manager that comes later may find it taken off under the one before.
        if (window.isAlwaysOnTop())
            askForWindowState (display, handle, connection.atom ("_NET_WM_STATE_ABOVE"), true);

        // A clock floats above everything, on every workspace. A peer made for a
        // visible component has been asked to map already, and a window manager
        // may have taken it on before these properties landed.
        if (topLevel)
            showOnEveryWorkspace (display, handle, window.isVisible());

        if (auto* resizable = dynamic_cast<juce::ResizableWindow*> (&window))
            fillUncoveredAreasWith (display, handle, resizable->getBackgroundColour());

        // On the same connection: a new peer starts without the property. Synced,
        // so that all of this is in place before the framework maps the window.
        link->opacity->write();
        XSync (display, False);
        connection.readEvents();
#endif
    }
} // namespace platform
