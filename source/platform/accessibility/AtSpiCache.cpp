#include "platform/accessibility/AtSpiInterface.h"

namespace platform::atspi
{
    namespace
    {
        constexpr const char* introspection = R"xml(
  <interface name="org.a11y.atspi.Cache">
    <method name="GetItems"><arg direction="out" type="a((so)(so)(so)iiassusau)"/></method>
    <signal name="AddAccessible"><arg type="((so)(so)(so)iiassusau)"/></signal>
    <signal name="RemoveAccessible"><arg type="(so)"/></signal>
  </interface>)xml";

        // One object of its own at cachePath, on no node.
        bool isOfferedBy (const Node&)
        {
            return false;
        }

        // Nothing is cached: readers ask each node as they go.
        Reply call (InterfaceContext&, const Node&, const juce::String& method, GVariant*)
        {
            if (method == "GetItems")
                return g_variant_new ("(@a((so)(so)(so)iiassusau))", g_variant_new_array (G_VARIANT_TYPE ("((so)(so)(so)iiassusau)"), nullptr, 0));

            return {};
        }

        GVariant* getProperty (InterfaceContext&, const Node&, const juce::String&)
        {
            return nullptr;
        }
    } // namespace

    const Interface cacheInterface { interfaceName::cache, introspection, isOfferedBy, call, getProperty, nullptr };
} // namespace platform::atspi
