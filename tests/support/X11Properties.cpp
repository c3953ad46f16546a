#include "X11Properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

    std::vector<juce::uint32> readWindowPropertyValues (juce::Component& window, const char* name)
    {
        std::vector<juce::uint32> values;
        auto* peer = window.getPeer();
        auto* display = peer != nullptr ? XOpenDisplay (nullptr) : nullptr;

        if (display == nullptr)
            return values;

        Atom actualType;
        int actualFormat;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (display,
                                (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(),
                                XInternAtom (display, name, False),
                                0,
                                1 << 20,
                                False,
                                AnyPropertyType,
                                &actualType,
                                &actualFormat,
                                &count,
                                &remaining,
                                &data)
                == Success
            && data != nullptr && actualFormat == 32)
        {
            const auto* longs = reinterpret_cast<unsigned long*> (data);

            for (unsigned long i = 0; i < count; ++i)
                values.push_back ((juce::uint32) (longs[i] & 0xffffffffUL));
        }

        if (data != nullptr)
            XFree (data);

        XCloseDisplay (display);
        return values;
    }

    juce::StringArray readWindowClass (juce::Component& window)
    {
        juce::StringArray names;
        auto* peer = window.getPeer();
        auto* display = peer != nullptr ? XOpenDisplay (nullptr) : nullptr;

        if (display == nullptr)
            return names;

        XClassHint hint {};

        if (XGetClassHint (display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), &hint) != 0)
        {
            names.add (hint.res_name);
            names.add (hint.res_class);
            XFree (hint.res_name);
            XFree (hint.res_class);
        }

        XCloseDisplay (display);
        return names;
    }
} // namespace test
