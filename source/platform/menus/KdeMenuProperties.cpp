// Writes two text properties onto a native X11 window; the define must come before the JUCE
// include, which otherwise leaves out the X11 window system classes used here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/menus/KdeMenuProperties.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform
{
    namespace
    {
        void setStringProperty (::Window window, const char* name, const juce::String& value)
        {
            // Never starts the window system: without one, the property is silently skipped.
            auto* system = juce::XWindowSystem::getInstanceWithoutCreating();

            if (system == nullptr || system->getDisplay() == nullptr)
                return;

            juce::XWindowSystemUtilities::ScopedXLock lock;
            auto* display = system->getDisplay();
            // False creates the atom if no client has yet.
            const auto atom = XInternAtom (display, name, False);
            const auto* text = value.toRawUTF8();
            // Format 8 counts bytes, not characters, without the terminator: "/a" gives 2.
            XChangeProperty (display, window, atom, XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char*> (text), static_cast<int> (std::strlen (text)));
            // Xlib buffers requests; this sends the change now.
            XFlush (display);
        }
    } // namespace

    void KdeMenuProperties::set (juce::uint32 windowId, const juce::String& serviceName, const juce::String& objectPath)
    {
        setStringProperty (windowId, "_KDE_NET_WM_APPMENU_SERVICE_NAME", serviceName);
        setStringProperty (windowId, "_KDE_NET_WM_APPMENU_OBJECT_PATH", objectPath);
    }
} // namespace platform
