#pragma once

// For the platform's own .cpp files that speak to the X server; nothing
// outside source/platform includes it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace platform
{
    /** The values of a format-32 property of `window` (cardinals, atoms,
        windows), all of them or the first `maxValues`, or none when it is
        missing or of another type.

        Xlib hands such values over as longs widened with their sign; they come
        back as the 32 bits the server holds. A long property (a work area for
        each of hundreds of desktops) is read in pieces until the server says
        nothing remains.
    */
    inline std::vector<unsigned long> readProperty32 (::Display* display, ::Window window, Atom property, Atom type, long maxValues = -1)
    {
        constexpr long piece = 1024;
        std::vector<unsigned long> values;

        for (long offset = 0;;)
        {
            const auto wanted = maxValues < 0 ? piece : std::min (piece, maxValues - offset);
            Atom actualType = None;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;

            if (wanted <= 0
                || XGetWindowProperty (display, window, property, offset, wanted, False, type, &actualType, &format, &count, &remaining, &data) != Success
                || data == nullptr)
                return values;

            const auto ours = actualType == type && format == 32;

            if (ours)
                for (unsigned long i = 0; i < count; ++i)
                    values.push_back (reinterpret_cast<const unsigned long*> (data)[i] & 0xffffffffu);

            XFree (data);

            // The offset counts 32-bit units, as the values do.
            if (! ours || remaining == 0 || count == 0)
                return ours ? values : std::vector<unsigned long>();

            offset += (long) count;
        }
    }
    /** Sends a window's request to the window manager through the root, as EWMH
        has a client change a mapped window's state or desktop (a window
        manager hears nothing else once it manages the window).
    */
    inline void sendToWindowManager (::Display* display, ::Window window, Atom message, long first, long second)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = window;
        event.xclient.message_type = message;
        event.xclient.format = 32;
        event.xclient.data.l[0] = first;
        event.xclient.data.l[1] = second;
        event.xclient.data.l[2] = 0;
        event.xclient.data.l[3] = 1; // from a normal application
        XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
} // namespace platform
