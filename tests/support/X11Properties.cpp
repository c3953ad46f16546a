#include "X11Properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace test
{
    std::optional<unsigned long> readWindowProperty (juce::Component& window, const char* name)
    {
        auto* peer = window.getPeer();

        if (peer == nullptr)
            return {};

        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return {};

        Atom actualType;
        int actualFormat;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::optional<unsigned long> result;

        if (XGetWindowProperty (display,
                                (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(),
                                XInternAtom (display, name, False),
                                0,
                                1,
                                False,
                                AnyPropertyType,
                                &actualType,
                                &actualFormat,
                                &count,
                                &remaining,
                                &data)
                == Success
            && data != nullptr && count > 0 && actualFormat == 32)
        {
            // Xlib hands format-32 data over as longs, sign-extended.
            result = *reinterpret_cast<unsigned long*> (data) & 0xffffffffUL;
        }

        if (data != nullptr)
            XFree (data);

        XCloseDisplay (display);
        return result;
    }

    juce::String readAtomProperty (juce::Component& window, const char* name)
    {
        const auto atom = readWindowProperty (window, name);

        if (! atom)
            return {};

        auto* display = XOpenDisplay (nullptr);
        auto* atomName = XGetAtomName (display, (Atom) *atom);
        const juce::String result (atomName);
        XFree (atomName);
        XCloseDisplay (display);
        return result;
    }

    juce::String readUtf8Property (juce::Component& window, const char* name)
    {
        auto* peer = window.getPeer();

        if (peer == nullptr)
            return {};

        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return {};

        Atom actualType;
        int actualFormat;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        juce::String result;

        if (XGetWindowProperty (display,
                                (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(),
                                XInternAtom (display, name, False),
                                0,
                                1024,
                                False,
                                XInternAtom (display, "UTF8_STRING", False),
                                &actualType,
                                &actualFormat,
                                &count,
                                &remaining,
                                &data)
                == Success
            && data != nullptr && actualFormat == 8)
        {
            result = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);
        }

        if (data != nullptr)
            XFree (data);

        XCloseDisplay (display);
        return result;
    }

    void resizeFromOutside (juce::Component& window, int width, int height)
    {
        auto* peer = window.getPeer();
        auto* display = XOpenDisplay (nullptr);

        if (peer == nullptr || display == nullptr)
        {
            if (display != nullptr)
                XCloseDisplay (display);

            return;
        }

        XResizeWindow (display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), (unsigned) width, (unsigned) height);
        XSync (display, False);
        XCloseDisplay (display);
    }
} // namespace test
