/*
 * Lets a reader list the actions of a node and trigger them over D-Bus. An action is addressed by
 * its position in the list actionsOf gives, and call works that list out anew from the handler
 * each time, so a position holds only while the handler's actions stay the same. Names,
 * descriptions and key bindings are answered at once, while DoAction queues the work and finds the
 * node again by its path. The table at the end ties these functions to the interface name.
 */
#include "platform/accessibility/AtSpiInterface.h"
#include "platform/accessibility/AtSpiRules.h"

namespace platform::atspi
{
    namespace
    {
        constexpr const char* introspection = R"xml(
  <interface name="org.a11y.atspi.Action">
    <property name="NActions" type="i" access="read"/>
    <method name="GetDescription"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
    <method name="GetName"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
    <method name="GetLocalizedName"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
    <method name="GetKeyBinding"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
    <method name="GetActions"><arg direction="out" type="a(sss)"/></method>
    <method name="DoAction"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  </interface>)xml";

        // The root is ruled out first, so its handler is not read. A node without actions does not
        // offer the interface.
        bool isOfferedBy (const Node& node)
        {
            return ! node.isRoot && ! actionsOf (node.handler->getActions()).empty();
        }

        // Only the press of a menu item has a key: the item's shortcut.
        juce::String keyBindingOf (const InterfaceContext& context, const juce::AccessibilityHandler& handler, juce::AccessibilityActionType type)
        {
            if (type != juce::AccessibilityActionType::press || handler.getRole() != juce::AccessibilityRole::menuItem || ! context.menuShortcutOf)
                return {};

            return menuItemKeyBindingFor (context.menuShortcutOf (handler.getTitle()));
        }

        Reply call (InterfaceContext& context, const Node& node, const juce::String& method, GVariant* parameters)
        {
            auto& handler = *node.handler;
            const auto offered = actionsOf (handler.getActions());

            // Answered before the index is read, because this method takes no argument and its
            // parameters would not match the (i) format below.
            if (method == "GetActions")
            {
                GVariantBuilder builder;
                g_variant_builder_init (&builder, G_VARIANT_TYPE ("a(sss)"));

                // The add copies the three strings, so the temporaries they come from need to last
                // only for this statement.
                for (auto type : offered)
                    g_variant_builder_add (&builder, "(sss)", actionNameFor (type), actionDescriptionFor (type, handler.getRole()).toRawUTF8(), keyBindingOf (context, handler, type).toRawUTF8());

                return g_variant_new ("(a(sss))", &builder);
            }

            gint32 index = -1;
            g_variant_get (parameters, "(i)", &index);

            // With two actions on offer, 0 and 1 pass, while -1 and 2 get the empty Reply.
            if (index < 0 || (size_t) index >= offered.size())
                return {};

            const auto type = offered[(size_t) index];

            if (method == "GetName" || method == "GetLocalizedName")
                return g_variant_new ("(s)", actionNameFor (type));

            if (method == "GetDescription")
                return g_variant_new ("(s)", actionDescriptionFor (type, handler.getRole()).toRawUTF8());

            if (method == "GetKeyBinding")
                return g_variant_new ("(s)", keyBindingOf (context, handler, type).toRawUTF8());

            if (method == "DoAction")
            {
                // Answered first, done from the message queue: a pick closes the
                // menu, and with it the handler the call came to.
                const auto path = context.nodes.pathFor (&handler);
                // The type is settled now and the handler looked up again later, so neither a
                // changed list of actions nor a handler that has gone can misdirect the invoke.
                juce::MessageManager::callAsync ([weak = juce::WeakReference<InterfaceContext> (&context), path, type] {
                    if (weak != nullptr)
                        if (auto* target = weak->nodes.nodeAt (path.toRawUTF8()).handler)
                            target->getActions().invoke (type);
                });
                // TRUE says that the action was queued, not that it has run.
                return g_variant_new ("(b)", TRUE);
            }

            return {};
        }

        GVariant* getProperty (InterfaceContext&, const Node& node, const juce::String& name)
        {
            if (name == "NActions")
                return g_variant_new_int32 ((gint32) actionsOf (node.handler->getActions()).size());

            return nullptr;
        }
    } // namespace

    const Interface actionInterface { interfaceName::action, introspection, isOfferedBy, call, getProperty, nullptr };
} // namespace platform::atspi
