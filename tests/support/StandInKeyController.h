#pragma once

#include "support/StandInRegistry.h"

namespace test
{
    /** The registry's DeviceEventController, on a stand-in registry's
        connection: lists keystroke listeners, announces them as
        at-spi2-registryd does, and answers NotifyListenersSync with `consume`,
        or never while `silent` (the answers are given as it goes). Keeps each
        key it is told of.
    */
    struct StandInKeyController
    {
        explicit StandInKeyController (StandInRegistry& r, std::vector<juce::String> initial = {})
            : registry (r),
              listeners (std::move (initial))
        {
            static const char* xml = R"xml(<node>
  <interface name="org.a11y.atspi.DeviceEventController">
    <method name="GetKeystrokeListeners"><arg direction="out" type="a(souua(iisi)u(bbb))"/></method>
    <method name="NotifyListenersSync"><arg direction="in" type="(uiiiisb)"/><arg direction="out" type="b"/></method>
  </interface>
</node>)xml";
            info = g_dbus_node_info_new_for_xml (xml, nullptr);
            static const GDBusInterfaceVTable table { onCall, nullptr, nullptr, {} };
            id = g_dbus_connection_register_object (registry.connection, path, info->interfaces[0], &table, this, nullptr, nullptr);
        }

        ~StandInKeyController()
        {
            // An invocation must be answered exactly once, and that also releases it, so the held
            // ones get FALSE here while the connection is still in use.
            for (auto* invocation : unanswered)
                g_dbus_method_invocation_return_value (invocation, g_variant_new ("(b)", FALSE));

            // GLib holds this as the callback's data, so the object must be withdrawn before it
            // dies.
            g_dbus_connection_unregister_object (registry.connection, id);
            g_dbus_node_info_unref (info);
        }

        // The result is a floating reference that the builder or the @ in announce takes over. Its
        // type is repeated in the XML and in both callers, so all must change together.
        static GVariant* listenerOf (const juce::String& name)
        {
            return g_variant_new ("(souu@a(iisi)u(bbb))", name.toRawUTF8(), "/org/a11y/atspi/listeners/0", 0u, 3u, g_variant_new_array (G_VARIANT_TYPE ("(iisi)"), nullptr, 0), 0u, TRUE, TRUE, FALSE);
        }

        static void onCall (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
        {
            auto& self = *static_cast<StandInKeyController*> (data);

            if (juce::String (method) == "GetKeystrokeListeners")
            {
                GVariantBuilder builder;
                // Giving the full type up front lets an empty list of listeners still make a valid
                // array.
                g_variant_builder_init (&builder, G_VARIANT_TYPE ("a(souua(iisi)u(bbb))"));

                for (const auto& name : self.listeners)
                    g_variant_builder_add_value (&builder, listenerOf (name));

                g_dbus_method_invocation_return_value (invocation, g_variant_new ("(a(souua(iisi)u(bbb)))", &builder));
                return;
            }

            // The XML declares just two methods, so this is NotifyListenersSync. Keys are kept as
            // text with type marks, in a form like ((uint32 0, 65, 38, 0, 0, 'a', true),), and are
            // noted even while silent.
            auto* printed = g_variant_print (parameters, TRUE);
            self.keys.push_back (juce::String::fromUTF8 (printed));
            g_free (printed);

            // Turning silent off later does not answer the calls already held; they wait for the
            // destructor.
            if (self.silent)
                self.unanswered.push_back (invocation);
            else
                g_dbus_method_invocation_return_value (invocation, g_variant_new ("(b)", self.consume ? TRUE : FALSE));
        }

        // As at-spi2-registryd 2.46 announces a registration and its end.
        void announce (const char* signal, const juce::String& name)
        {
            g_dbus_connection_emit_signal (registry.connection, nullptr, path, "org.a11y.atspi.DeviceEventListener", signal, g_variant_new ("(@(souua(iisi)u(bbb)))", listenerOf (name)), nullptr);
            // Emitting only queues the signal; flushing makes sure it has been written out before
            // the test goes on.
            g_dbus_connection_flush_sync (registry.connection, nullptr, nullptr);
        }

        static constexpr const char* path = "/org/a11y/atspi/registry/deviceeventcontroller";

        StandInRegistry& registry;
        std::vector<juce::String> listeners;
        GDBusNodeInfo* info = nullptr;
        guint id = 0;
        bool consume = false, silent = false;
        std::vector<juce::String> keys;
        std::vector<GDBusMethodInvocation*> unanswered;
    };
} // namespace test
