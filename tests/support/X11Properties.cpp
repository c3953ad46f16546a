/*
 * Asks the X server about a component's native window, and resizes that window, over connections
 * opened for one call and closed before it returns. The property readers share readProperty, which
 * sorts the data by its format into bytes or 32-bit values; the public functions then pick the
 * first value, an atom's name or text from it. A component without a native window, or a server
 * that cannot be reached, gives an empty result rather than an error. The window class goes
 * through Xlib's own class hint call instead.
 */
#include "X11Properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace test
{
    namespace
    {
        // A connection of the test's own, so what is read is what the server
        // holds, not what the framework believes it set.
        struct Connection
        {
            explicit Connection (juce::Component& window)
            {
                if (auto* peer = window.getPeer())
                {
                    // A null name makes Xlib take the server from DISPLAY, which useVirtualDisplay
                    // points at the private one.
                    display = XOpenDisplay (nullptr);
                    handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
                }
            }

            ~Connection()
            {
                if (display != nullptr)
                    XCloseDisplay (display);
            }

            // Null when the component has no peer or the connection failed. The handle can be set
            // even then, so callers test this one before any Xlib call.
            Display* display = nullptr;
            ::Window handle = 0;

            // A copy would close the same display a second time.
            JUCE_DECLARE_NON_COPYABLE (Connection)
        };

        struct Property
        {
            // Stays 0 when the property is not set, which leaves both vectors empty.
            int format = 0;
            std::vector<unsigned char> bytes; // format 8
            std::vector<juce::uint32> values; // format 32
        };

        Property readProperty (juce::Component& window, const char* name, const char* typeName = nullptr)
        {
            Property property;
            const Connection connection (window);

            if (connection.display == nullptr)
                return property;

            // With a type named, the server returns no items for a property of another type;
            // without one, any type matches.
            const auto type = typeName != nullptr ? XInternAtom (connection.display, typeName, False) : (Atom) AnyPropertyType;
            Atom actualType;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;

            // The length counts 32-bit units, so up to 4 MiB is read from offset 0 and anything
            // beyond is left out. The first False keeps the property in place after reading.
            if (XGetWindowProperty (connection.display,
                                    connection.handle,
                                    XInternAtom (connection.display, name, False),
                                    0,
                                    1 << 20,
                                    False,
                                    type,
                                    &actualType,
                                    &property.format,
                                    &count,
                                    &remaining,
                                    &data)
                    == Success
                && data != nullptr)
            {
                if (property.format == 8)
                {
                    property.bytes.assign (data, data + count);
                }
                else if (property.format == 32)
                {
                    // Xlib hands format-32 data over as longs, sign-extended.
                    const auto* longs = reinterpret_cast<unsigned long*> (data);

                    // Where long has 64 bits, 0xffffffff arrives as 0xffffffffffffffff; the mask
                    // brings it back to 0xffffffff.
                    for (unsigned long i = 0; i < count; ++i)
                        property.values.push_back ((juce::uint32) (longs[i] & 0xffffffffUL));
                }
            }

            // Outside the branch above, so the buffer is also released when its format is neither
            // 8 nor 32.
            if (data != nullptr)
                XFree (data);

            return property;
        }
    } // namespace

    std::optional<unsigned long> readWindowProperty (juce::Component& window, const char* name)
    {
        const auto values = readWindowPropertyValues (window, name);

        // Empty also covers a property of another format; a stored 0 is still returned as a value.
        if (values.empty())
            return {};

        return values.front();
    }

    std::vector<juce::uint32> readWindowPropertyValues (juce::Component& window, const char* name)
    {
        return readProperty (window, name).values;
    }

    juce::String readAtomProperty (juce::Component& window, const char* name)
    {
        const auto atom = readWindowProperty (window, name);
        // Atom numbers belong to the server, not to a connection, so the one just read can be
        // looked up on this second connection.
        const Connection connection (window);

        if (! atom || connection.display == nullptr)
            return {};

        auto* atomName = XGetAtomName (connection.display, (Atom) *atom);
        const juce::String result (atomName);
        XFree (atomName);
        return result;
    }

    juce::String readUtf8Property (juce::Component& window, const char* name)
    {
        const auto property = readProperty (window, name, "UTF8_STRING");
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (property.bytes.data()), (int) property.bytes.size());
    }

    juce::String readStringProperty (juce::Component& window, const char* name)
    {
        const auto property = readProperty (window, name, "STRING");
        return juce::String (reinterpret_cast<const char*> (property.bytes.data()), property.bytes.size());
    }

    juce::StringArray readWindowClass (juce::Component& window)
    {
        juce::StringArray names;
        const Connection connection (window);

        if (connection.display == nullptr)
            return names;

        XClassHint hint {};

        // Zero means the class is not set, and the list stays empty. On success Xlib allocates
        // both strings, which are freed here once the list has its copies.
        if (XGetClassHint (connection.display, connection.handle, &hint) != 0)
        {
            names.add (hint.res_name);
            names.add (hint.res_class);
            XFree (hint.res_name);
            XFree (hint.res_class);
        }

        return names;
    }

    void resizeFromOutside (juce::Component& window, int width, int height)
    {
        auto* peer = window.getPeer();
        auto* display = XOpenDisplay (nullptr);

        if (peer == nullptr || display == nullptr)
        {
            // The display may have opened although the component has no peer, so it is closed on
            // this way out too.
            if (display != nullptr)
                XCloseDisplay (display);

            return;
        }

        XResizeWindow (display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), (unsigned) width, (unsigned) height);
        // Returns once the server has processed the request. The framework hears of it on its own
        // connection, so a test must still pump messages before the component has the new size.
        XSync (display, False);
        XCloseDisplay (display);
    }
} // namespace test
