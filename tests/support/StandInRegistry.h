/*
 * Plays the accessibility registry on a bus connection of its own, so that a test can see how an
 * application registers and what it emits. Its two objects share one call handler, which logs
 * embeds, counts unembeds and answers from the listener list, while a separate subscription logs
 * object events. The callbacks run in the GLib main context that was the thread's default at
 * construction, so nothing is recorded unless that context is run. They hold a bare pointer to
 * this object, which must stay where it is until its destructor withdraws them.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <gio/gio.h>

#include <utility>
#include <vector>

namespace test
{
    /** A stand-in for at-spi2-registryd on a bus of the test's own: it owns the
        registry's name, answers Socket.Embed and GetRegisteredEvents, announces
        listeners, and counts the Unembeds and the event signals it hears from
        anyone.
    */
    struct StandInRegistry
    {
        explicit StandInRegistry (const juce::String& address, std::vector<std::pair<juce::String, juce::String>> initial = {})
            : listeners (std::move (initial))
        {
            connection = g_dbus_connection_new_for_address_sync (address.toRawUTF8(),
                                                                 GDBusConnectionFlags (G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                                                                       | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                                 nullptr,
                                                                 nullptr,
                                                                 nullptr);
            // Losing the bus must not end the test process, which is what GLib does when this is
            // on.
            g_dbus_connection_set_exit_on_close (connection, FALSE);

            static const char* xml = R"xml(<node>
  <interface name="org.a11y.atspi.Socket">
    <method name="Embed"><arg direction="in" type="(so)"/><arg direction="out" type="(so)"/></method>
    <method name="Unembed"><arg direction="in" type="(so)"/></method>
  </interface>
  <interface name="org.a11y.atspi.Registry">
    <method name="GetRegisteredEvents"><arg direction="out" type="a(ss)"/></method>
  </interface>
</node>)xml";
            info = g_dbus_node_info_new_for_xml (xml, nullptr);

            static const GDBusInterfaceVTable table { onCall, nullptr, nullptr, {} };
            // Both objects are registered before the name is requested, so whoever sees the name
            // appear finds them there. The indexes follow the order of the interfaces in the XML:
            // 0 is the Socket, 1 the Registry.
            socketId = g_dbus_connection_register_object (connection, "/org/a11y/atspi/accessible/root", info->interfaces[0], &table, this, nullptr, nullptr);
            registryId = g_dbus_connection_register_object (connection, "/org/a11y/atspi/registry", info->interfaces[1], &table, this, nullptr, nullptr);
            // With neither sender nor path given, events from any connection and any object match.
            eventsId = g_dbus_connection_signal_subscribe (connection, nullptr, "org.a11y.atspi.Event.Object", nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onEvent, this, nullptr);
            ownerId = g_bus_own_name_on_connection (connection, "org.a11y.atspi.Registry", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr);
        }

        // The name goes first, then the callbacks that point here, and only then the connection
        // they were registered on.
        ~StandInRegistry()
        {
            g_bus_unown_name (ownerId);
            g_dbus_connection_signal_unsubscribe (connection, eventsId);
            g_dbus_connection_unregister_object (connection, socketId);
            g_dbus_connection_unregister_object (connection, registryId);
            g_dbus_connection_close_sync (connection, nullptr, nullptr);
            g_object_unref (connection);
            g_dbus_node_info_unref (info);
        }

        // Handles the calls of both objects and tells them apart by method name alone. Each branch
        // answers the invocation once, which also uses it up.
        static void onCall (GDBusConnection* c, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
        {
            auto& self = *static_cast<StandInRegistry*> (data);

            if (juce::String (method) == "Embed")
            {
                const gchar *name = nullptr, *path = nullptr;
                // The & formats lend strings owned by the parameters; the log entry joins them
                // into a copy, bus name first, then a space and the path.
                g_variant_get (parameters, "((&s&o))", &name, &path);
                self.embeds.push_back (juce::String (name) + " " + path);
                // The answer names this connection's unique name and root object as the other end
                // of the embedding.
                g_dbus_method_invocation_return_value (invocation, g_variant_new ("((so))", g_dbus_connection_get_unique_name (c), "/org/a11y/atspi/accessible/root"));
            }
            else if (juce::String (method) == "GetRegisteredEvents")
            {
                GVariantBuilder builder;
                // Giving the type up front lets an empty listener list still make a valid empty
                // array.
                g_variant_builder_init (&builder, G_VARIANT_TYPE ("a(ss)"));

                for (const auto& [name, event] : self.listeners)
                    g_variant_builder_add (&builder, "(ss)", name.toRawUTF8(), event.toRawUTF8());

                g_dbus_method_invocation_return_value (invocation, g_variant_new ("(a(ss))", &builder));
            }
            else
            {
                // Unembed is the one method left of those the XML declares.
                ++self.unembeds;
                g_dbus_method_invocation_return_value (invocation, nullptr);
            }
        }

        static void onEvent (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member, GVariant*, gpointer data)
        {
            static_cast<StandInRegistry*> (data)->events.add (member);
        }

        // As at-spi2-registryd 2.46 announces them: (bus name, event, properties).
        void announce (const char* signal, const char* busName, const char* event)
        {
            // Broadcast to the whole bus. The listeners field is not touched, so a test that wants
            // GetRegisteredEvents to agree must change it as well.
            g_dbus_connection_emit_signal (connection, nullptr, "/org/a11y/atspi/registry", "org.a11y.atspi.Registry", signal, g_variant_new ("(ss@as)", busName, event, g_variant_new_strv (nullptr, 0)), nullptr);
            // Emitting only queues the signal; the flush has it written out before this returns.
            g_dbus_connection_flush_sync (connection, nullptr, nullptr);
        }

        GDBusConnection* connection = nullptr;
        GDBusNodeInfo* info = nullptr;
        guint socketId = 0, registryId = 0, eventsId = 0, ownerId = 0;
        std::vector<std::pair<juce::String, juce::String>> listeners;
        std::vector<juce::String> embeds;
        int unembeds = 0;
        juce::StringArray events;
    };
} // namespace test
