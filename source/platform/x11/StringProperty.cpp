// The framework's X11 types are public only on request; they hold its
// connection and its lock.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/x11/StringProperty.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform
{
    void setStringProperty (juce::uint32 windowId, const char* name, const juce::String& value)
    {
        auto* system = juce::XWindowSystem::getInstanceWithoutCreating();

        if (system == nullptr || system->getDisplay() == nullptr)
            return;

        juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* display = system->getDisplay();
        const auto atom = XInternAtom (display, name, False);
        const auto* text = value.toRawUTF8();
        XChangeProperty (display, (::Window) windowId, atom, XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char*> (text), static_cast<int> (std::strlen (text)));
        XFlush (display);
    }
} // namespace platform
