// The framework's X11 types are public only on request; they give the
// connection that holds the pointer grab, which is the one that must let go.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/x11/TitleBarDrag.h"

#if JUCE_LINUX || JUCE_BSD
    #include "platform/x11/XProperty.h"
#endif

namespace platform
{
#if JUCE_LINUX || JUCE_BSD
    namespace
    {
        constexpr long moveResizeMove = 8; // _NET_WM_MOVERESIZE_MOVE
        constexpr long sourceIsApplication = 1; // a normal application asks

        ::Display* frameworkDisplay()
        {
            auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
            return system != nullptr ? system->getDisplay() : nullptr;
        }

        std::optional<juce::uint32> firstOf (const std::vector<unsigned long>& values)
        {
            if (values.empty())
                return {};

            return (juce::uint32) values.front();
        }

        TitleBarDrag::WindowManagerFacts readFacts (::Display* display)
        {
            TitleBarDrag::WindowManagerFacts facts;
            const auto root = DefaultRootWindow (display);

            facts.checkWindow = firstOf (readProperty32 (display, root, XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 1));

            if (facts.checkWindow.has_value())
                facts.checkWindowsOwnCheck = firstOf (readProperty32 (display, (::Window) *facts.checkWindow, XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 1));

            const auto supported = readProperty32 (display, root, XInternAtom (display, "_NET_SUPPORTED", False), XA_ATOM, 4096);
            const auto moveResize = XInternAtom (display, "_NET_WM_MOVERESIZE", True);

            // Only the name that matters is looked up; the others would cost a
            // round trip each.
            if (moveResize != None && std::find (supported.begin(), supported.end(), (unsigned long) moveResize) != supported.end())
                facts.supported.add ("_NET_WM_MOVERESIZE");

            return facts;
        }
    } // namespace
#endif

    //==============================================================================
    TitleBarDrag::TitleBarDrag (juce::ResizableWindow& w)
        : window (w)
    {
        window.setDraggable (false);
        window.addMouseListener (this, false);
    }

    TitleBarDrag::~TitleBarDrag()
    {
        stopTimer();
        window.removeMouseListener (this);
    }

    juce::Point<int> TitleBarDrag::catchUp (const std::vector<juce::Point<int>>& whileMoving, juce::Point<int> finalTrail, juce::Point<int> missed) noexcept
    {
        const auto near = [] (juce::Point<int> a, juce::Point<int> b) { return std::abs (a.x - b.x) <= 1 && std::abs (a.y - b.y) <= 1; };

        if (finalTrail == juce::Point<int>() || std::abs (finalTrail.x) > mostCatchUp || std::abs (finalTrail.y) > mostCatchUp)
            return {};

        if (whileMoving.empty())
            return near (finalTrail, missed) ? finalTrail : juce::Point<int>();

        for (const auto& trail : whileMoving)
            if (! near (trail, finalTrail))
                return {};

        return finalTrail;
    }

    bool TitleBarDrag::windowManagerMoves (const WindowManagerFacts& facts)
    {
        const auto running = facts.checkWindow.has_value() && facts.checkWindowsOwnCheck == facts.checkWindow;
        return running && facts.supported.contains ("_NET_WM_MOVERESIZE");
    }

    void TitleBarDrag::mouseDown (const juce::MouseEvent& e)
    {
        // Only presses on the window itself: its title bar and edges.
        if (e.eventComponent != &window || window.isFullScreen())
            return;

        drag = Drag::ownDrag;
        handedOver = false;
        stopTimer();
        pressAt = e.getMouseDownScreenPosition();
        windowAtPress = window.getScreenPosition();
        dragger.startDraggingComponent (&window, e);

#if JUCE_LINUX || JUCE_BSD
        if (auto* display = frameworkDisplay(); display != nullptr && e.mods.isLeftButtonDown())
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;

            if (windowManagerMoves (readFacts (display)))
                drag = Drag::windowManagerDrag;
        }
#endif
    }

    void TitleBarDrag::mouseDrag (const juce::MouseEvent& e)
    {
        if (e.eventComponent != &window)
            return;

        if (drag == Drag::ownDrag)
        {
            dragger.dragComponent (&window, e, window.getConstrainer());
        }
        else if (drag == Drag::windowManagerDrag && ! handedOver && e.mouseWasDraggedSinceMouseDown())
        {
            // Should the window manager not take it (no window, no display), the
            // window still follows the pointer the framework's way.
            if (handToWindowManager (e))
            {
                handedOver = true;
                missedByWindowManager = e.getScreenPosition() - pressAt;
                trailsWhileMoving.clear();
                watchTicksLeft = longestWatchMs / watchIntervalMs;
                startTimer (watchIntervalMs);
            }
            else
            {
                drag = Drag::ownDrag;
            }
        }
    }

    void TitleBarDrag::mouseUp (const juce::MouseEvent&)
    {
        drag = Drag::none;
        handedOver = false;
    }

    bool TitleBarDrag::handToWindowManager (const juce::MouseEvent& e)
    {
#if JUCE_LINUX || JUCE_BSD
        auto* peer = window.getPeer();
        auto* display = frameworkDisplay();

        if (peer == nullptr || display == nullptr)
            return false;

        // Where the button went down, in the server's pixels: the window manager
        // moves the window by how far the pointer has gone from there.
        const auto press = juce::Desktop::getInstance().getDisplays().logicalToPhysical (e.getMouseDownScreenPosition());

        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            const auto root = DefaultRootWindow (display);

            // The press gave this connection the pointer; the window manager can
            // only take it once it is let go.
            XUngrabPointer (display, CurrentTime);

            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.display = display;
            event.xclient.window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
            event.xclient.message_type = XInternAtom (display, "_NET_WM_MOVERESIZE", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = press.x;
            event.xclient.data.l[1] = press.y;
            event.xclient.data.l[2] = moveResizeMove;
            event.xclient.data.l[3] = Button1;
            event.xclient.data.l[4] = sourceIsApplication;

            XSendEvent (display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
            XFlush (display);
        }

        releaseButtonsLater();
        return true;
#else
        juce::ignoreUnused (e);
        return false;
#endif
    }

    void TitleBarDrag::timerCallback()
    {
#if JUCE_LINUX || JUCE_BSD
        auto* peer = window.getPeer();
        auto* display = frameworkDisplay();

        if (peer == nullptr || display == nullptr || --watchTicksLeft <= 0)
        {
            stopTimer();
            return;
        }

        juce::Point<int> pointer, at;
        bool held = false;

        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            const auto root = DefaultRootWindow (display);
            ::Window rootReturn = 0, child = 0;
            int rootX = 0, rootY = 0, x = 0, y = 0;
            unsigned int mask = 0;

            if (XQueryPointer (display, root, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask) == 0)
                return;

            held = (mask & Button1Mask) != 0;
            pointer = { rootX, rootY };
            XTranslateCoordinates (display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), root, 0, 0, &x, &y, &child);
            at = { x, y };
        }

        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto windowNow = displays.physicalToLogical (at);
        const auto trail = (displays.physicalToLogical (pointer) - pressAt) - (windowNow - windowAtPress);

        // Still the window manager's move while the button is down.
        if (held)
        {
            if (windowNow != windowAtPress)
                trailsWhileMoving.push_back (trail);

            return;
        }

        stopTimer();
        const auto rest = catchUp (trailsWhileMoving, trail, missedByWindowManager);

        if (rest != juce::Point<int>())
            window.setTopLeftPosition (windowNow + rest);
#endif
    }

    void TitleBarDrag::releaseButtonsLater()
    {
        // The button's release now goes to the window manager, so the framework
        // would go on believing it held: every later movement would be a drag,
        // and the next press no press at all. It is told of a release instead,
        // once the drag event that started this has been handled.
        juce::MessageManager::callAsync ([weak = juce::WeakReference<TitleBarDrag> (this)] {
            if (weak == nullptr)
                return;

            auto& w = weak->window;
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();

            if (auto* peer = w.getPeer())
            {
                const auto position = peer->globalToLocal (juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
                peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                        position,
                                        juce::ModifierKeys::currentModifiers,
                                        juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation,
                                        juce::Time::currentTimeMillis());
            }

            weak->drag = Drag::none;
            weak->handedOver = false;
        });
    }
} // namespace platform
