/*
 * Writes two string properties on a native window, naming the bus service and the object path
 * where its menus are found.
 */
#include "platform/menus/KdeMenuProperties.h"

#include "platform/x11/StringProperty.h"

namespace platform
{
    void KdeMenuProperties::set (juce::uint32 windowId, const juce::String& serviceName, const juce::String& objectPath)
    {
        setStringProperty (windowId, "_KDE_NET_WM_APPMENU_SERVICE_NAME", serviceName);
        setStringProperty (windowId, "_KDE_NET_WM_APPMENU_OBJECT_PATH", objectPath);
    }
} // namespace platform
