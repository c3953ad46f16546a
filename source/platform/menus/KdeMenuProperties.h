#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
    //==============================================================================
    /** KDE's window properties that say where a window's menus are exported:
        Plasma's Global Menu applet reads them from the window itself
        (`_KDE_NET_WM_APPMENU_SERVICE_NAME` and `_KDE_NET_WM_APPMENU_OBJECT_PATH`),
        where the other panels ask the registrar.
    */
    struct KdeMenuProperties
    {
        /** Sets both on a native window, over the framework's display connection. */
        static void set (juce::uint32 windowId, const juce::String& serviceName, const juce::String& objectPath);
    };
} // namespace platform
