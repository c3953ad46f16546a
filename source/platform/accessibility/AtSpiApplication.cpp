/*
 * Answers for the application as a whole, on the root node alone. Most of it is fixed: the
 * toolkit's name and version, the protocol version, and empty replies to the listener calls. The
 * one piece of state is the Id, which setProperty writes into the shared context and getProperty
 * reads back from there.
 */
#include "platform/accessibility/AtSpiInterface.h"

namespace platform::atspi
{
    namespace
    {
        // The replies built in call must match the out arguments declared here: a method with none
        // is answered with an empty tuple, one with a string by (s).
        constexpr const char* introspection = R"xml(
  <interface name="org.a11y.atspi.Application">
    <property name="ToolkitName" type="s" access="read"/>
    <property name="Version" type="s" access="read"/>
    <property name="AtspiVersion" type="s" access="read"/>
    <property name="Id" type="i" access="readwrite"/>
    <method name="GetLocale"><arg direction="in" type="u"/><arg direction="out" type="s"/></method>
    <method name="RegisterEventListener"><arg direction="in" type="s"/></method>
    <method name="DeregisterEventListener"><arg direction="in" type="s"/></method>
    <method name="GetApplicationBusAddress"><arg direction="out" type="s"/></method>
  </interface>)xml";

        bool isOfferedBy (const Node& node)
        {
            return node.isRoot;
        }

        Reply call (InterfaceContext&, const Node&, const juce::String& method, GVariant*)
        {
            if (method == "GetLocale")
                return g_variant_new ("(s)", "");

            // Both are acknowledged without recording anything; the event name in the parameters
            // is not read.
            if (method == "RegisterEventListener" || method == "DeregisterEventListener")
                return g_variant_new ("()");

            // No peer-to-peer server: readers use the accessibility bus.
            if (method == "GetApplicationBusAddress")
                return g_variant_new ("(s)", "");

            return {};
        }

        GVariant* getProperty (InterfaceContext& context, const Node&, const juce::String& name)
        {
            if (name == "ToolkitName")
                return g_variant_new_string ("JUCE");

            // Keeps what follows the " v" of JUCE's version string: "JUCE v1.2.3" gives "1.2.3".
            if (name == "Version")
                return g_variant_new_string (juce::SystemStats::getJUCEVersion().fromFirstOccurrenceOf (" v", false, false).toRawUTF8());

            if (name == "AtspiVersion")
                return g_variant_new_string ("2.1");

            if (name == "Id")
                return g_variant_new_int32 (context.applicationId);

            return nullptr;
        }

        // The registry numbers the application as it embeds it.
        bool setProperty (InterfaceContext& context, const Node&, const juce::String& name, GVariant* value)
        {
            // Id is the only property declared writable; any other name is turned down with false.
            if (name != "Id")
                return false;

            // The getter requires a value of type i, which is what the introspection declares for
            // Id.
            context.applicationId = g_variant_get_int32 (value);
            return true;
        }
    } // namespace

    const Interface applicationInterface { interfaceName::application, introspection, isOfferedBy, call, getProperty, setProperty };
} // namespace platform::atspi
