/*
 * Keeps the application's connection to the accessibility bus and its embedding in the registry
 * found there. connect opens the connection asynchronously, opened subscribes and watches the
 * registry's name, and each owner that appears may be sent an Embed, whose answer leads to reading
 * the list of event listeners. embeddedWith and pendingWith hold the owner's bus name, by which
 * late answers from an earlier registry are told apart. leave undoes all of it and can come at any
 * stage.
 */
#include "platform/accessibility/RegistryLink.h"

#include "platform/accessibility/AtSpiNodes.h"
#include "platform/bus/BusCall.h"

#include <gio/gio.h>

#include <memory>

namespace platform::atspi
{
    namespace
    {
        // Starts an asynchronous close and gives up this side's reference; GDBus holds its own
        // until the close is done.
        void closeConnection (GDBusConnection* connection)
        {
            g_dbus_connection_close (connection, nullptr, nullptr, nullptr);
            g_object_unref (connection);
        }

        // The flush's outcome is ignored: the connection is closed and released even where the
        // last messages could not be written.
        void closeWhenFlushed (GObject* source, GAsyncResult* result, void*)
        {
            auto* connection = G_DBUS_CONNECTION (source);
            g_dbus_connection_flush_finish (connection, result, nullptr);
            closeConnection (connection);
        }
    } // namespace

    RegistryLink::RegistryLink (Listener& l)
        : listener (l)
    {
    }

    RegistryLink::~RegistryLink()
    {
        // The signal subscriptions and the name watch hold this object as a raw pointer, so they
        // have to be gone before it is.
        leave();
    }

    //==============================================================================
    void RegistryLink::connect (const juce::String& address)
    {
        // Set before the asynchronous opening, so that opened can tell whether leave was called in
        // the meantime.
        wanted = true;
        cancellable = g_cancellable_new();
        // The message bus flag makes GDBus say Hello to the bus, which is what gives the
        // connection the unique name read in opened. The callback gets a weak reference on the
        // heap, because this object may be deleted before the opening ends.
        g_dbus_connection_new_for_address (address.toRawUTF8(),
                                           GDBusConnectionFlags (G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                                                 | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                           nullptr,
                                           cancellable,
                                           onOpened,
                                           new juce::WeakReference<RegistryLink> (this));
        loop->kick();
    }

    void RegistryLink::onOpened (GObject*, GAsyncResult* result, void* data)
    {
        const std::unique_ptr<juce::WeakReference<RegistryLink>> link (static_cast<juce::WeakReference<RegistryLink>*> (data));
        GError* error = nullptr;
        auto* made = g_dbus_connection_new_for_address_finish (result, &error);

        if (error != nullptr)
            g_error_free (error);

        // Failed or cancelled: connection stays null and nothing here tries again.
        if (made == nullptr)
            return;

        // Losing the accessibility bus must not end the application, which is what exit-on-close
        // would do.
        g_dbus_connection_set_exit_on_close (made, FALSE);

        // With the link deleted nobody else would own the new connection, so it is closed on the
        // spot.
        if (auto* self = link->get())
            self->opened (made);
        else
            closeConnection (made);
    }

    void RegistryLink::opened (GDBusConnection* made)
    {
        // Switched off again while the connection was being made.
        if (! wanted || connection != nullptr)
        {
            closeConnection (made);
            return;
        }

        // The reference that came with the new connection is kept from here on, until leave passes
        // it to the flush.
        connection = made;
        uniqueName = juce::String::fromUTF8 (g_dbus_connection_get_unique_name (connection));
        // Told before the registry is watched, so the listener has the connection by the time
        // embedded is called.
        listener.connected (connection);

        // Subscribed before the registry is asked for its list, so that no
        // listener coming meanwhile is missed.
        registeredSubscription = g_dbus_connection_signal_subscribe (connection, registryName, interfaceName::registry, "EventListenerRegistered", registryPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onListenerRegistered, this, nullptr);
        deregisteredSubscription = g_dbus_connection_signal_subscribe (connection, registryName, interfaceName::registry, "EventListenerDeregistered", registryPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onListenerDeregistered, this, nullptr);

        // Started if need be, as every toolkit's bridge does; a registry
        // that starts again later is heard here and given the application
        // once more.
        registryWatch = g_bus_watch_name_on_connection (connection, registryName, G_BUS_NAME_WATCHER_FLAGS_AUTO_START, onRegistryAppeared, onRegistryVanished, this, nullptr);
        loop->kick();
    }

    void RegistryLink::leave()
    {
        wanted = false;

        // Stops an opening still under way as well as the Embed and GetRegisteredEvents calls,
        // which were given the same cancellable.
        bus::cancelAndRelease (cancellable);

        if (connection != nullptr)
        {
            // Sent to the very owner that took the application in, and only if one did. Without a
            // callback no reply is awaited.
            if (embeddedWith.isNotEmpty())
                g_dbus_connection_call (connection, embeddedWith.toRawUTF8(), rootPath, interfaceName::socket, "Unembed", g_variant_new ("((so))", uniqueName.toRawUTF8(), rootPath), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);

            for (auto id : { registeredSubscription, deregisteredSubscription })
                if (id != 0)
                    g_dbus_connection_signal_unsubscribe (connection, id);

            if (registryWatch != 0)
                g_bus_unwatch_name (registryWatch);

            // The connection is still open here, so the listener can let go of what it has on it.
            listener.closing (connection);

            // Closed once what was said has gone out: GDBus closes ahead of
            // messages still queued, and the Unembed would be lost.
            g_dbus_connection_flush (connection, nullptr, closeWhenFlushed, connection);
            // Only forgotten, not released: closeWhenFlushed drops the reference later and needs
            // nothing of this object, which may be deleted by then.
            connection = nullptr;
        }

        registeredSubscription = deregisteredSubscription = registryWatch = 0;
        embeddedWith = pendingWith = uniqueName = {};
        listeners.clear();
        loop->kick();
    }

    //==============================================================================
    void RegistryLink::onRegistryAppeared (GDBusConnection*, const char*, const char* owner, void* data)
    {
        auto& self = *static_cast<RegistryLink*> (data);
        // The watch gives the owner's unique name, not the well-known one, so a registry that was
        // restarted shows up under a different name.
        const auto name = juce::String::fromUTF8 (owner);

        if (needsEmbed (name, self.embeddedWith, self.pendingWith))
            self.embed (name);
    }

    void RegistryLink::onRegistryVanished (GDBusConnection*, const char*, void* data)
    {
        auto& self = *static_cast<RegistryLink*> (data);
        // Emptying pendingWith also makes the answer to an Embed still on its way stale, as
        // embedAnswered compares the two.
        self.embeddedWith = self.pendingWith = {};
        self.listeners.clear();
    }

    void RegistryLink::embed (const juce::String& owner)
    {
        // Noted before the call, so that the answer can be matched to the owner it was sent to.
        pendingWith = owner;
        bus::call (connection, owner, rootPath, interfaceName::socket, "Embed", g_variant_new ("((so))", uniqueName.toRawUTF8(), rootPath), "((so))", cancellable, bus::answerTo (*this, [owner] (RegistryLink& self, GVariant* answer) { self.embedAnswered (answer, owner); }));
    }

    void RegistryLink::embedAnswered (GVariant* reply, const juce::String& owner)
    {
        // If :1.5 vanishes and :1.9 is sent an Embed before the first answer arrives, pendingWith
        // is ":1.9" and the answer for ":1.5" is dropped without disturbing the newer one.
        if (pendingWith != owner)
            return;

        pendingWith = {};

        // pendingWith is already cleared and embeddedWith not yet set, so a failed Embed leaves no
        // trace of this owner.
        if (reply == nullptr)
            return;

        const gchar *name = nullptr, *path = nullptr;
        g_variant_get (reply, "((&s&o))", &name, &path);
        listener.embedded (juce::String::fromUTF8 (name), juce::String::fromUTF8 (path));
        embeddedWith = owner;
        ++embedCount;

        bus::call (connection, owner, registryPath, interfaceName::registry, "GetRegisteredEvents", nullptr, nullptr, cancellable, bus::answerTo (*this, [owner] (RegistryLink& self, GVariant* events) { self.listenersRead (events, owner); }));
    }

    void RegistryLink::listenersRead (GVariant* reply, const juce::String& owner)
    {
        // The owner is compared again because the registry may have changed since the question was
        // sent; its list would then be out of date.
        if (reply == nullptr || owner != embeddedWith || g_variant_n_children (reply) != 1)
            return;

        // The list is the whole truth at the time of the answer and replaces what the signals had
        // added, so nothing is entered twice.
        listeners.clear();
        auto* list = g_variant_get_child_value (reply, 0);

        for (gsize i = 0; i < g_variant_n_children (list); ++i)
        {
            auto* entry = g_variant_get_child_value (list, i);
            addListener (entry);
            g_variant_unref (entry);
        }

        g_variant_unref (list);
        // Reached only with a complete list; a failed or outdated answer does not report the
        // listeners as known.
        listener.listenersKnown();
    }

    // (bus name, event, ...): the registry of 2.46 may add properties after.
    bool RegistryLink::readListener (GVariant* entry, juce::String& busName, juce::String& event)
    {
        // Both tests guard the reads below: only a container has children to count, and asking for
        // one beyond the end is an error in GLib.
        if (! g_variant_is_container (entry) || g_variant_n_children (entry) < 2)
            return false;

        auto* first = g_variant_get_child_value (entry, 0);
        auto* second = g_variant_get_child_value (entry, 1);
        const auto ok = g_variant_is_of_type (first, G_VARIANT_TYPE_STRING) && g_variant_is_of_type (second, G_VARIANT_TYPE_STRING);

        // The outputs are written only when both are strings, so a refused entry leaves the
        // caller's untouched. The two children are references of their own and are released either
        // way.
        if (ok)
        {
            busName = juce::String::fromUTF8 (g_variant_get_string (first, nullptr));
            event = juce::String::fromUTF8 (g_variant_get_string (second, nullptr));
        }

        g_variant_unref (first);
        g_variant_unref (second);
        return ok;
    }

    void RegistryLink::addListener (GVariant* entry)
    {
        juce::String busName, event;

        if (readListener (entry, busName, event))
            listeners.add (busName, event);
    }

    // The signal's parameters begin with the same two strings as an entry of the list, so the
    // tuple as a whole is read as one entry.
    void RegistryLink::onListenerRegistered (GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, void* data)
    {
        static_cast<RegistryLink*> (data)->addListener (parameters);
    }

    void RegistryLink::onListenerDeregistered (GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, void* data)
    {
        juce::String busName, event;

        // Parameters of another shape are ignored and the listeners stay as they were.
        if (readListener (parameters, busName, event))
            static_cast<RegistryLink*> (data)->listeners.remove (busName, event);
    }
} // namespace platform::atspi
