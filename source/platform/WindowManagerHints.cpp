#include "WindowManagerHints.h"

#if JUCE_LINUX || JUCE_BSD
    #include <X11/Xatom.h>
    #include <X11/Xlib.h>
#endif

namespace platform
{
    WindowManagerHints::WindowManagerHints (juce::Component& w)
        : juce::ComponentMovementWatcher (&w),
          window (w)
    {
        update();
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
        auto* peer = window.getPeer();

        if (peer == nullptr || ! window.isOnDesktop())
            return;

        const auto nativeWindow = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

        // JUCE's own display connection is not part of its public API; a
        // short-lived one of ours is enough to set properties on a window id, and
        // this happens only when a window gets a new peer or a new alpha.
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        // Format-32 properties are passed to Xlib as longs, whatever their size.
        const auto setProperty = [&] (const char* name, Atom type, unsigned long value)
        {
            XChangeProperty (display, nativeWindow, XInternAtom (display, name, False), type, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&value), 1);
        };

        if (const auto opacity = opacityValueFor (window.getAlpha()); opacity == 0xffffffffu)
            XDeleteProperty (display, nativeWindow, XInternAtom (display, "_NET_WM_WINDOW_OPACITY", False));
        else
            setProperty ("_NET_WM_WINDOW_OPACITY", XA_CARDINAL, opacity);

        if ((peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) == 0)
            setProperty ("_NET_WM_WINDOW_TYPE", XA_ATOM, XInternAtom (display, "_NET_WM_WINDOW_TYPE_NORMAL", False));

        // EWMH pagers, task bars and window managers read the title from here and
        // prefer it to WM_NAME, which is all that JUCE sets.
        const auto title = window.getName().toStdString();
        XChangeProperty (display,
                         nativeWindow,
                         XInternAtom (display, "_NET_WM_NAME", False),
                         XInternAtom (display, "UTF8_STRING", False),
                         8,
                         PropModeReplace,
                         reinterpret_cast<const unsigned char*> (title.data()),
                         (int) title.size());

        XCloseDisplay (display);
#endif
    }
} // namespace platform
