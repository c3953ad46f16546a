#pragma once

// For the platform's own .cpp files that speak to the X server; nothing
// outside source/platform includes it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace platform
{
    /** The values of a format-32 property of `window` (cardinals, atoms,
        windows), or none when it is missing or of another type.

        Xlib hands such values over as longs widened with their sign; they come
        back as the 32 bits the server holds.
    */
    inline std::vector<unsigned long> readProperty32 (::Display* display, ::Window window, Atom property, Atom type, long maxValues = 1024)
    {
        std::vector<unsigned long> values;
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (display, window, property, 0, maxValues, False, type, &actualType, &format, &count, &remaining, &data) == Success
            && data != nullptr)
        {
            if (actualType == type && format == 32)
                for (unsigned long i = 0; i < count; ++i)
                    values.push_back (reinterpret_cast<const unsigned long*> (data)[i] & 0xffffffffu);

            XFree (data);
        }

        return values;
    }
} // namespace platform
