#include "DisplayConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
    #include <X11/Xlib.h>
    #include <cstdlib>
    #include <cstring>
    #include <unistd.h>
#endif

namespace platform
{
#if JUCE_LINUX || JUCE_BSD
    namespace
    {
        // Formatted before the connection can break, so the handler only writes.
        char lostLine[256] = "talvorin: lost the connection to the X display\n";

        int endOnLostConnection (Display*)
        {
            [[maybe_unused]] const auto written = ::write (STDERR_FILENO, lostLine, std::strlen (lostLine));
            ::_exit (1);
        }
    } // namespace
#endif

    juce::String checkDisplay()
    {
#if JUCE_LINUX || JUCE_BSD
        const juce::String name (std::getenv ("DISPLAY"));

        if (name.isEmpty())
            return "talvorin: cannot open an X display: DISPLAY is not set";

        auto* display = XOpenDisplay (name.toRawUTF8());

        if (display == nullptr)
            return "talvorin: cannot open X display '" + name + "'";

        XCloseDisplay (display);
#endif
        return {};
    }

    void endProcessWhenDisplayIsLost()
    {
#if JUCE_LINUX || JUCE_BSD
        // The framework installs its own handler as it connects, which reading
        // the displays makes it do; ours must come after it to stay in place.
        juce::Desktop::getInstance().getDisplays();

        const auto line = "talvorin: lost the connection to X display '" + juce::String (std::getenv ("DISPLAY")) + "'\n";
        line.copyToUTF8 (lostLine, sizeof (lostLine));
        XSetIOErrorHandler (endOnLostConnection);
#endif
    }
} // namespace platform
