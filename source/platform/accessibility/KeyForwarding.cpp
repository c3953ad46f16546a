/*
 * Passes the application's keys to the registry's device event controller and tells the caller
 * whether a reader consumed each. The registry's signals and the list read after embedding both
 * feed one count of registrations per bus name, and forward sends nothing while that map is empty.
 * A key whose answer times out marks the registry hung, which turns later keys into messages
 * without a reply until a ping comes back. The callbacks reach this object by raw pointer for
 * signals, which closing unsubscribes, and by weak reference for a key's answer.
 */
#include "platform/accessibility/KeyForwarding.h"

#include "platform/bus/BusCall.h"

#include <gio/gio.h>

#include <memory>

namespace platform::atspi
{
    namespace
    {
        constexpr const char* registryName = "org.a11y.atspi.Registry";
        constexpr const char* controllerPath = "/org/a11y/atspi/registry/deviceeventcontroller";
        constexpr const char* controllerInterface = "org.a11y.atspi.DeviceEventController";
        constexpr const char* listenerInterface = "org.a11y.atspi.DeviceEventListener";

        // The registry of at-spi2-core 2.46 reads a key with 32-bit codes and
        // modifiers (or the older 16-bit ones), not the unsigned form its own
        // introspection names, which it refuses.
        constexpr const char* deviceEventType = "(uiiiisb)";

        constexpr juce::uint32 controlMask = 1u << 2; // X's ControlMask
        constexpr juce::uint32 modifierBits = 0xffffu;

        // The outer parentheses are the call's argument list, the inner ones its single struct
        // argument. The result is a floating reference, taken over by the message or call it is
        // given to.
        GVariant* variantOf (const DeviceEvent& e)
        {
            return g_variant_new ("((uiiiisb))", e.type, e.id, e.hwCode, e.modifiers, e.timestamp, e.eventString.toRawUTF8(), e.isText ? TRUE : FALSE);
        }

        // Travels with one NotifyListenersSync call as its user data. The owner is weak because
        // the KeyForwarding may be deleted before the answer comes, while decided still has to be
        // called.
        struct PendingKey
        {
            juce::WeakReference<KeyForwarding> owner;
            std::function<void (bool)> decided;
        };
    } // namespace

    //==============================================================================
    DeviceEvent deviceEventFor (bool pressed, juce::uint32 keysym, juce::uint32 keycode, juce::uint32 state, juce::uint32 time, const juce::String& text, const juce::String& keysymName)
    {
        DeviceEvent e;
        e.type = pressed ? DeviceEvent::keyPressed : DeviceEvent::keyReleased;
        e.id = (juce::int32) keysym;
        e.hwCode = (juce::int32) keycode;
        // A state of 0x10004 becomes 0x0004: Control stays, the bit above the low 16 goes.
        e.modifiers = (juce::int32) (state & modifierBits);
        e.timestamp = (juce::int32) time;

        const auto first = text.isNotEmpty() ? (gunichar) text[0] : 0;
        // The letter "a" is graphic and stands as itself. A space is not, so its key name "space"
        // is sent, and isText is still true because "s" is printable. With Control held even a
        // control character counts as visible: text "\x03" is sent as it is, with isText false.
        const auto visible = first != 0 && ((state & controlMask) != 0 || g_unichar_isgraph (first));
        e.eventString = visible ? text : keysymName;
        e.isText = e.eventString.isNotEmpty() && g_unichar_isprint ((gunichar) e.eventString[0]);
        return e;
    }

    //==============================================================================
    KeyForwarding::~KeyForwarding()
    {
        closing();
    }

    void KeyForwarding::connected (GDBusConnection* made)
    {
        // Connecting again drops the old subscriptions and counts first; otherwise their ids would
        // be overwritten and the old signals would go on arriving.
        closing();
        // Borrowed: no reference is taken here and closing releases none, so the connection has to
        // outlive its use until closing is called.
        connection = made;
        registeredSubscription = g_dbus_connection_signal_subscribe (connection, registryName, listenerInterface, "KeystrokeListenerRegistered", controllerPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onListenerRegistered, this, nullptr);
        deregisteredSubscription = g_dbus_connection_signal_subscribe (connection, registryName, listenerInterface, "KeystrokeListenerDeregistered", controllerPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onListenerDeregistered, this, nullptr);
        loop->kick();
    }

    void KeyForwarding::embedded()
    {
        if (connection == nullptr)
            return;

        // What was learnt of an earlier registry does not hold for this one, so its first key is
        // waited for again.
        hung = pinging = false;
        bus::call (connection, registryName, controllerPath, controllerInterface, "GetKeystrokeListeners", nullptr, nullptr, nullptr, bus::answerTo (*this, &KeyForwarding::listenersRead));
    }

    void KeyForwarding::closing()
    {
        if (connection != nullptr)
        {
            // Has to come before the connection is forgotten below, since an id means something
            // only on its own connection. The handlers were given this object as a raw pointer, so
            // none may stay subscribed after the destructor.
            for (auto id : { registeredSubscription, deregisteredSubscription })
                if (id != 0)
                    g_dbus_connection_signal_unsubscribe (connection, id);
        }

        registeredSubscription = deregisteredSubscription = 0;
        connection = nullptr;
        listeners.clear();
        // Keys already sent are not touched here: each is decided when its own call completes.
        hung = pinging = false;
    }

    int KeyForwarding::getListenerCount() const noexcept
    {
        auto count = 0;

        // Registrations are summed, not names: one reader with two and another with one give 3,
        // though the map has two entries.
        for (const auto& [name, registrations] : listeners)
            count += registrations;

        return count;
    }

    //==============================================================================
    void KeyForwarding::forward (const DeviceEvent& event, std::function<void (bool)> decided)
    {
        if (! wantsKeys())
        {
            decided (false);
            return;
        }

        // A hung registry still hears the key, so that a slow reader does
        // not miss it, but nothing waits for its answer.
        if (hung)
        {
            auto* message = g_dbus_message_new_method_call (registryName, controllerPath, controllerInterface, "NotifyListenersSync");
            g_dbus_message_set_body (message, variantOf (event));
            g_dbus_message_set_flags (message, G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
            g_dbus_connection_send_message (connection, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
            // Sending does not take over the caller's reference, so the one from creating the
            // message is dropped here.
            g_object_unref (message);
            loop->kick();
            decided (false);
            return;
        }

        // Not through bus::call: whether the answer timed out (the registry
        // hung) or failed otherwise is what decides the next keys.
        g_dbus_connection_call (
            connection,
            registryName,
            controllerPath,
            controllerInterface,
            "NotifyListenersSync",
            variantOf (event),
            G_VARIANT_TYPE ("(b)"),
            G_DBUS_CALL_FLAGS_NO_AUTO_START,
            bound,
            nullptr,
            [] (GObject* source, GAsyncResult* result, gpointer data) {
                // Takes the key back from GDBus, so that it is freed however the call ended.
                const std::unique_ptr<PendingKey> pending (static_cast<PendingKey*> (data));
                GError* error = nullptr;
                auto* reply = g_dbus_connection_call_finish (G_DBUS_CONNECTION (source), result, &error);
                // An error of another kind, such as a registry that is not running, comes back
                // promptly and gives no reason to stop waiting for later keys.
                const auto timedOut = error != nullptr && g_error_matches (error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
                auto consumed = false;

                if (reply != nullptr)
                {
                    gboolean value = FALSE;
                    g_variant_get (reply, "(b)", &value);
                    consumed = value != FALSE;
                }

                // Null once the KeyForwarding is deleted; the reply is released only after this
                // use.
                if (auto* self = pending->owner.get())
                    self->answered (reply, timedOut);

                if (reply != nullptr)
                    g_variant_unref (reply);

                if (error != nullptr)
                    g_error_free (error);

                // Outside the owner check, so the key is decided even when the KeyForwarding has
                // gone. It also comes last, when the hung state is up to date and nothing here is
                // used afterwards. An error leaves consumed false.
                pending->decided (consumed);
            },
            new PendingKey { this, std::move (decided) });

        loop->kick();
    }

    void KeyForwarding::answered (GVariant* reply, bool timedOut)
    {
        // Several keys can be waiting when the registry stalls. Sent at 0, 100 and 200 ms with a
        // bound of 250, they time out at 250, 350 and 450: the first sets hung and pings, and the
        // other two return here if it is still hung.
        if (reply != nullptr || ! timedOut || connection == nullptr || hung)
            return;

        hung = true;

        if (pinging)
            return;

        // Back once it answers anything at all.
        pinging = true;
        bus::call (connection, registryName, controllerPath, "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr, nullptr, bus::answerTo (*this, &KeyForwarding::pinged));
    }

    // Clears both flags together, so the next key is waited for again and a new timeout can send a
    // new ping.
    void KeyForwarding::pinged (GVariant*)
    {
        pinging = false;
        hung = false;
    }

    //==============================================================================
    void KeyForwarding::listenersRead (GVariant* reply)
    {
        if (reply == nullptr || g_variant_n_children (reply) != 1)
            return;

        // Replaced rather than added to: a listener whose signal was already counted is in this
        // list too and would count twice. A reply refused above leaves the counts from the signals
        // standing.
        listeners.clear();
        auto* list = g_variant_get_child_value (reply, 0);

        for (gsize i = 0; i < g_variant_n_children (list); ++i)
        {
            auto* entry = g_variant_get_child_value (list, i);
            juce::String name;

            if (g_variant_is_container (entry) && g_variant_n_children (entry) > 0)
            {
                auto* first = g_variant_get_child_value (entry, 0);

                // A name not yet in the map starts at 0, so a reader listed twice ends with 2.
                if (g_variant_is_of_type (first, G_VARIANT_TYPE_STRING))
                    ++listeners[juce::String::fromUTF8 (g_variant_get_string (first, nullptr))];

                g_variant_unref (first);
            }

            g_variant_unref (entry);
        }

        g_variant_unref (list);
    }

    // (bus name, path, type, types, keys, mask, mode): the name is all that
    // is needed here.
    bool KeyForwarding::listenerName (GVariant* parameters, juce::String& name)
    {
        // Checked first because unpacking with a format that does not match the variant is a
        // programming error in GLib, not a failure it reports.
        if (! g_variant_is_of_type (parameters, G_VARIANT_TYPE ("((souua(iisi)u(bbb)))")))
            return false;

        const gchar* busName = nullptr;
        // The & formats lend pointers into parameters, so the name is copied before returning; the
        // null places are skipped.
        g_variant_get_child (parameters, 0, "(&s&ouu@a(iisi)u@(bbb))", &busName, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        name = juce::String::fromUTF8 (busName);
        return true;
    }

    void KeyForwarding::onListenerRegistered (GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, void* data)
    {
        juce::String name;

        if (listenerName (parameters, name))
            ++static_cast<KeyForwarding*> (data)->listeners[name];
    }

    void KeyForwarding::onListenerDeregistered (GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, void* data)
    {
        auto& self = *static_cast<KeyForwarding*> (data);
        juce::String name;

        if (! listenerName (parameters, name))
            return;

        // Looked up with find so that an unknown name adds no entry. A count of 2 drops to 1 and
        // stays; 1 drops to 0 and is erased, since wantsKeys goes by whether the map is empty.
        if (auto found = self.listeners.find (name); found != self.listeners.end() && --found->second <= 0)
            self.listeners.erase (found);
    }
} // namespace platform::atspi
