#include "platform/accessibility/AtSpiInterface.h"

#include <map>

namespace platform::atspi
{
    juce::StringArray interfacesOf (const Node& node)
    {
        juce::StringArray names;

        for (const auto* interface : nodeInterfaces)
            if (interface->isOfferedBy (node))
                names.add (interface->name);

        return names;
    }

    GDBusInterfaceInfo* interfaceInfoOf (const Interface& interface)
    {
        // Parsed once and kept for the process (never destroyed: GDBus may
        // hold the descriptions to the end); only the message thread asks.
        static auto& parsed = *new std::map<const Interface*, GDBusNodeInfo*>();
        auto& info = parsed[&interface];

        if (info == nullptr)
        {
            const auto xml = juce::String ("<node>") + interface.introspection + "</node>";
            info = g_dbus_node_info_new_for_xml (xml.toRawUTF8(), nullptr);
            jassert (info != nullptr && info->interfaces[0] != nullptr);
        }

        return g_dbus_node_info_lookup_interface (info, interface.name);
    }
} // namespace platform::atspi
