#include "WindowManagerHints.h"

#if JUCE_LINUX || JUCE_BSD
    #include <TalvorinIcon.h>
    #include <X11/Xatom.h>
    #include <X11/Xlib.h>
    #include <X11/Xutil.h>
#endif

namespace platform
{
#if JUCE_LINUX || JUCE_BSD
    namespace
    {
        // JUCE's own display connection is not part of its public API; a
        // short-lived one of ours is enough to set properties on a window id, and
        // this happens only when a window gets a new peer or a new alpha.
        struct NativeWindow
        {
            explicit NativeWindow (juce::Component& window)
            {
                if (auto* p = window.getPeer(); p != nullptr && window.isOnDesktop())
                {
                    display = XOpenDisplay (nullptr);
                    peer = p;
                    handle = (::Window) (juce::pointer_sized_uint) p->getNativeHandle();
                }
            }

            ~NativeWindow()
            {
                if (display != nullptr)
                    XCloseDisplay (display);
            }

            bool isValid() const noexcept { return display != nullptr; }

            Atom atom (const char* name) const { return XInternAtom (display, name, False); }

            // Format-32 properties are passed to Xlib as longs, whatever their size.
            void setProperty (const char* name, Atom type, unsigned long value) const
            {
                XChangeProperty (display, handle, atom (name), type, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&value), 1);
            }

            Display* display = nullptr;
            juce::ComponentPeer* peer = nullptr;
            ::Window handle = 0;

            JUCE_DECLARE_NON_COPYABLE (NativeWindow)
        };

        void writeOpacity (const NativeWindow& native, float alpha)
        {
            if (const auto opacity = WindowManagerHints::opacityValueFor (alpha); opacity == 0xffffffffu)
                XDeleteProperty (native.display, native.handle, native.atom ("_NET_WM_WINDOW_OPACITY"));
            else
                native.setProperty ("_NET_WM_WINDOW_OPACITY", XA_CARDINAL, opacity);
        }
    } // namespace
#endif

    //==============================================================================
    WindowManagerHints::WindowManagerHints (juce::Component& w)
        : juce::ComponentMovementWatcher (&w),
          window (w)
    {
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
        const NativeWindow native (window);

        if (native.isValid())
            writeOpacity (native, window.getAlpha());
#endif
    }

    void WindowManagerHints::describeNewPeer()
    {
#if JUCE_LINUX || JUCE_BSD
        const NativeWindow native (window);

        if (! native.isValid())
            return;

        if ((native.peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) == 0)
            native.setProperty ("_NET_WM_WINDOW_TYPE", XA_ATOM, native.atom ("_NET_WM_WINDOW_TYPE_NORMAL"));

        // EWMH pagers, task bars and window managers read the title from here and
        // prefer it to WM_NAME, which is all that JUCE sets.
        const auto title = window.getName().toStdString();
        XChangeProperty (native.display,
                         native.handle,
                         native.atom ("_NET_WM_NAME"),
                         native.atom ("UTF8_STRING"),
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
            XSetClassHint (native.display, native.handle, &hint);
        }

        // The framework's peer knows how to hand an image to the window manager;
        // it merely never does so for a window on its own.
        native.peer->setIcon (juce::ImageCache::getFromMemory (TalvorinIcon::talvorin64_png, TalvorinIcon::talvorin64_pngSize));

        // On the same connection: a new peer starts without the property.
        writeOpacity (native, window.getAlpha());
#endif
    }
} // namespace platform
