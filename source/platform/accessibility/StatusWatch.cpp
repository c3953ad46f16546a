/*
 * Turns the launcher's presence on the session bus and its two status flags into on and off calls
 * to the listener. Once the session connection is made, a signal subscription and a name watch
 * both lead to a GetAll; its answer passes through readStatus to followStatus, where the flags and
 * busOwned become one decision. Only a change of that decision goes further: on asks for the
 * address and hands it to the listener, off is told at once. Calls in flight hold weak references,
 * while the subscription and the watch hold a plain pointer that the destructor has to withdraw.
 */
#include "platform/accessibility/StatusWatch.h"

#include "platform/accessibility/AtSpiConstants.h"
#include "platform/accessibility/AtSpiRules.h"
#include "platform/bus/BusCall.h"

#include <gio/gio.h>

namespace platform::atspi
{
    StatusWatch::StatusWatch (Listener& l)
        : listener (l)
    {
        // The process's one session connection, shared with the global menu;
        // never a bus GLib would launch.
        if (! SessionBus::isNamedByEnvironment())
            return;

        // Covers the GetAll calls for the whole life of this object; GetAddress has a cancellable
        // of its own, so that it can be dropped alone.
        sessionCancellable = g_cancellable_new();
        sessionBus = std::make_unique<SessionBus> ([this] (GDBusConnection* connection) {
            if (connection != nullptr)
                sessionConnected (connection);
        });
    }

    StatusWatch::~StatusWatch()
    {
        bus::cancelAndRelease (addressCancellable);
        bus::cancelAndRelease (sessionCancellable);

        // The connection is the process's, and stays open for its other users.
        if (auto* connection = session())
        {
            // Both handlers were given a raw this, so they must go before the object does. An id
            // of 0 means the connection never came.
            if (statusSubscription != 0)
                g_dbus_connection_signal_unsubscribe (connection, statusSubscription);

            if (busWatch != 0)
                g_bus_unwatch_name (busWatch);
        }

        // Released only now, because session() reads the connection through it.
        sessionBus = nullptr;
        loop->kick();
    }

    void StatusWatch::sessionConnected (GDBusConnection* connection)
    {
        // Subscribed before the name is watched, so a change that follows the first GetAll is not
        // missed. The status interface is matched against the signal's first argument, which keeps
        // other interfaces' changes out.
        statusSubscription = g_dbus_connection_signal_subscribe (connection,
                                                                 launcher::busName,
                                                                 "org.freedesktop.DBus.Properties",
                                                                 "PropertiesChanged",
                                                                 launcher::path,
                                                                 launcher::statusInterface,
                                                                 G_DBUS_SIGNAL_FLAGS_NONE,
                                                                 onStatusChanged,
                                                                 this,
                                                                 nullptr);

        // GLib reports the name's present state first, so a launcher that is already running leads
        // to onBusAppeared as well.
        busWatch = g_bus_watch_name_on_connection (connection,
                                                   launcher::busName,
                                                   G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                   onBusAppeared,
                                                   onBusVanished,
                                                   this,
                                                   nullptr);
        loop->kick();
    }

    void StatusWatch::onBusAppeared (GDBusConnection*, const char*, const char*, void* data)
    {
        auto& self = *static_cast<StatusWatch*> (data);
        self.busOwned = true;
        self.askForStatus();
    }

    void StatusWatch::askForStatus()
    {
        bus::call (session(), launcher::busName, launcher::path, "org.freedesktop.DBus.Properties", "GetAll", g_variant_new ("(s)", launcher::statusInterface), "(a{sv})", sessionCancellable, bus::answerTo (*this, &StatusWatch::statusRead));
    }

    void StatusWatch::onBusVanished (GDBusConnection*, const char*, void* data)
    {
        auto& self = *static_cast<StatusWatch*> (data);
        self.busOwned = false;
        // Cleared so that the next owner of the name starts from off until its own GetAll is
        // answered.
        self.isEnabled = self.screenReaderEnabled = false;
        self.followStatus();
    }

    void StatusWatch::statusRead (GVariant* reply)
    {
        // A failed or cancelled read leaves the flags as they were.
        if (reply == nullptr)
            return;

        GVariant* properties = nullptr;
        // The @ format hands out a new reference to the dictionary, hence the unref below.
        g_variant_get (reply, "(@a{sv})", &properties);
        readStatus (properties);
        g_variant_unref (properties);
    }

    void StatusWatch::onStatusChanged (GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, void* data)
    {
        // Both flags read again: the launcher ties IsEnabled to
        // ScreenReaderEnabled and tells of the one that was set.
        auto& self = *static_cast<StatusWatch*> (data);

        // Without an owner there is nobody to ask; onBusAppeared asks by itself when one comes.
        if (self.busOwned)
            self.askForStatus();
    }

    void StatusWatch::readStatus (GVariant* properties)
    {
        gboolean flag = FALSE;

        // A property that is absent or not a boolean keeps its last value.
        if (g_variant_lookup (properties, "IsEnabled", "b", &flag))
            isEnabled = flag != FALSE;

        if (g_variant_lookup (properties, "ScreenReaderEnabled", "b", &flag))
            screenReaderEnabled = flag != FALSE;

        followStatus();
    }

    void StatusWatch::followStatus()
    {
        // busOwned has the last word: flags set by a late reply count for nothing once the
        // launcher has gone.
        const auto wanted = busOwned && shouldConnect (isEnabled, screenReaderEnabled, false);

        // Repeated readings with the same outcome stop here. If the launcher vanishes while
        // switchedOn is false, for instance, wanted is false too and the listener hears nothing.
        if (wanted == switchedOn)
            return;

        switchedOn = wanted;

        // Off then on again can leave the first GetAddress unanswered; cancelled, it reaches
        // addressRead as nullptr and only the newer one counts.
        bus::cancelAndRelease (addressCancellable);

        if (! wanted)
        {
            listener.accessibilitySwitchedOff();
            return;
        }

        addressCancellable = g_cancellable_new();
        bus::call (session(), launcher::busName, launcher::path, launcher::busInterface, "GetAddress", nullptr, "(s)", addressCancellable, bus::answerTo (*this, &StatusWatch::addressRead));
    }

    void StatusWatch::addressRead (GVariant* reply)
    {
        if (reply == nullptr || ! switchedOn)
            return;

        const gchar* address = nullptr;
        // The & format borrows the text from the reply, so it is copied into a juce::String before
        // the reply goes.
        g_variant_get (reply, "(&s)", &address);
        listener.accessibilityBusFound (juce::String::fromUTF8 (address));
    }
} // namespace platform::atspi
