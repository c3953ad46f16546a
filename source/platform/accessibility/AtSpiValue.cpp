/*
 * Serves a handler's value (a slider's, say) to AT-SPI readers as the Value interface. The
 * functions here are gathered in valueInterface, the one object the rest of the bridge sees.
 * isOfferedBy decides which nodes have the interface, and the property functions then work on the
 * framework's own value interface, keeping nothing themselves.
 */
#include "platform/accessibility/AtSpiInterface.h"

namespace platform::atspi
{
    namespace
    {
        constexpr const char* introspection = R"xml(
  <interface name="org.a11y.atspi.Value">
    <property name="MinimumValue" type="d" access="read"/>
    <property name="MaximumValue" type="d" access="read"/>
    <property name="MinimumIncrement" type="d" access="read"/>
    <property name="CurrentValue" type="d" access="readwrite"/>
    <property name="Text" type="s" access="read"/>
  </interface>)xml";

        bool isOfferedBy (const Node& node)
        {
            return ! node.isRoot && node.handler->getValueInterface() != nullptr;
        }

        // The introspection above declares properties alone, so there is no method to answer and
        // each call gets an empty Reply.
        Reply call (InterfaceContext&, const Node&, const juce::String&, GVariant*)
        {
            return {};
        }

        GVariant* getProperty (InterfaceContext&, const Node& node, const juce::String& name)
        {
            // Dereferenced unchecked: this relies on isOfferedBy having held for the node, which
            // rules out the root and handlers without a value.
            const auto& v = *node.handler->getValueInterface();
            const auto range = v.getRange();

            if (name == "CurrentValue")
                return g_variant_new_double (v.getCurrentValue());

            if (name == "MinimumValue")
                return g_variant_new_double (range.getMinimumValue());

            if (name == "MaximumValue")
                return g_variant_new_double (range.getMaximumValue());

            if (name == "MinimumIncrement")
                return g_variant_new_double (range.getInterval());

            if (name == "Text")
                return g_variant_new_string (v.getCurrentValueAsString().toRawUTF8());

            return nullptr;
        }

        bool setProperty (InterfaceContext&, const Node& node, const juce::String& name, GVariant* value)
        {
            auto& v = *node.handler->getValueInterface();

            // A read-only value refuses the write here, although the introspection declares
            // CurrentValue as readwrite for each node.
            if (name != "CurrentValue" || v.isReadOnly())
                return false;

            v.setValue (g_variant_get_double (value));
            return true;
        }
    } // namespace

    const Interface valueInterface { interfaceName::value, introspection, isOfferedBy, call, getProperty, setProperty };
} // namespace platform::atspi
