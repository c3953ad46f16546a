#include "WindowOpacity.h"

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xatom.h>
 #include <X11/Xlib.h>
#endif

namespace platform
{
    WindowOpacity::WindowOpacity (juce::Component& w)
        : juce::ComponentMovementWatcher (&w),
          window (w)
    {
        update();
    }

    WindowOpacity::~WindowOpacity() = default;

    juce::uint32 WindowOpacity::propertyValueFor (float alpha) noexcept
    {
        // JUCE keeps a component's alpha in eight bits, and 0x01010101 is exactly
        // 0xffffffff / 255, so each of its levels maps to an exact property value
        // (0.8 gives 0xcccccccc).
        const auto level = (juce::uint32) juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f));
        return level * 0x01010101u;
    }

    void WindowOpacity::update()
    {
       #if JUCE_LINUX || JUCE_BSD
        auto* peer = window.getPeer();

        if (peer == nullptr || ! window.isOnDesktop())
            return;

        const auto nativeWindow = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

        // JUCE's own display connection is not part of its public API; a
        // short-lived one of ours is enough to set a property on a window id.
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        const auto opacityAtom = XInternAtom (display, "_NET_WM_WINDOW_OPACITY", False);
        const auto value = propertyValueFor (window.getAlpha());

        if (value == 0xffffffffu)
        {
            XDeleteProperty (display, nativeWindow, opacityAtom);
        }
        else
        {
            const unsigned long data = value; // format-32 properties are passed as longs
            XChangeProperty (display, nativeWindow, opacityAtom, XA_CARDINAL, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (&data), 1);
        }

        XCloseDisplay (display);
       #endif
    }
} // namespace platform
