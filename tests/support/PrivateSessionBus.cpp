/*
 * Starts a dbus-daemon for one test and plays, on a connection to it, the registrar that
 * applications give their menus to. The bus's address goes into the registrar, whose Impl holds
 * the GLib connection and the callbacks. RegisterWindow calls arriving there fill registrations,
 * and the last entry tells readLayout and sendEvent whom to call back. Answers come through
 * Impl::call, which runs the message loop while it waits, so other callbacks can run in the middle
 * of these methods. Owning the name and exporting the object are separate steps, so that a test
 * can look at the time between them.
 */
#include "support/PrivateSessionBus.h"

#include "support/MessagePump.h"
#include "support/TiedChild.h"

#include <csignal>
#include <gio/gio.h>
#include <iostream>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test
{
    //==============================================================================
    namespace
    {
        // A daemon starts in milliseconds; this only ends a wait on one that hangs.
        constexpr int busReadyWaitMs = 10000;

        /** What the daemon wrote to fd up to its first line's end, or what came
            before it ended, gave up or ran out of time: the line has its newline
            only when it is whole.
        */
        std::string readFirstLine (int fd)
        {
            std::string line;
            const auto deadline = juce::Time::getMillisecondCounter() + busReadyWaitMs;

            // The line may come in pieces, so the deadline is fixed once and each poll gets only
            // what is left of it: started at 5000 the deadline is 15000, and a piece arriving at
            // 12000 leaves 3000 ms for the next.
            while (line.empty() || line.back() != '\n')
            {
                const auto now = juce::Time::getMillisecondCounter();

                if (now >= deadline)
                    break;

                pollfd wanted { fd, POLLIN, 0 };

                if (::poll (&wanted, 1, static_cast<int> (deadline - now)) <= 0)
                    break;

                char piece[256];
                const auto got = ::read (fd, piece, sizeof (piece));

                // 0 means that every write end of the pipe is closed, as when the daemon has
                // ended; the partial line is still returned.
                if (got <= 0)
                    break;

                line.append (piece, static_cast<size_t> (got));
            }

            return line;
        }
    } // namespace

    // Each early return leaves pid at -1, which is what isRunning() reports, and leaves
    // DBUS_SESSION_BUS_ADDRESS alone; the variable is set only once the daemon has answered.
    PrivateSessionBus::PrivateSessionBus()
        : folder (".bus")
    {
        const auto dir = folder.getFile();
        dir.createDirectory();
        const auto socket = dir.getChildFile ("bus");
        address = "unix:path=" + socket.getFullPathName();

        // Ready once the daemon prints its address, which it does after it
        // listens. Its socket file is there a moment earlier, as it binds: a
        // connection made then is refused (the stand-in registry's came back
        // invalid now and then).
        int told[2];

        if (::pipe (told) != 0)
            return;

        // The daemon inherits the write end under the same descriptor number, which is why the
        // number can go on its command line. The read end is closed in the child, and the parent
        // closes its own copy of the write end right after: with that copy open, a daemon that
        // died would never show as end of file and the wait would run to its bound.
        const auto child = startTiedChild ({ "dbus-daemon", "--session", "--nofork", "--nopidfile", ("--address=" + address).toStdString(), "--print-address=" + std::to_string (told[1]) }, told[0]);
        ::close (told[1]);
        const auto line = child < 0 ? std::string() : readFirstLine (told[0]);
        ::close (told[0]);

        if (child < 0)
            return;

        pid = child;

        if (line.empty() || line.back() != '\n')
        {
            std::cerr << "PrivateSessionBus: dbus-daemon ended or did not tell its address within " << busReadyWaitMs << " ms; it wrote \"" << line << "\"" << std::endl;
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
            // The child has been reaped, so its number may be given to another process; -1 keeps
            // the destructor from signalling it.
            pid = -1;
            return;
        }

        ::setenv ("DBUS_SESSION_BUS_ADDRESS", address.toRawUTF8(), 1);
    }

    PrivateSessionBus::~PrivateSessionBus()
    {
        ::unsetenv ("DBUS_SESSION_BUS_ADDRESS");

        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            // Waiting reaps the child and makes sure that the daemon is gone before the folder
            // with its socket is deleted.
            int status = 0;
            ::waitpid (pid, &status, 0);
        }

        folder.getFile().deleteRecursively();
    }

    //==============================================================================
    namespace
    {
        constexpr auto registrarName = "com.canonical.AppMenu.Registrar";
        constexpr auto valaPanelName = "org.valapanel.AppMenu.Registrar";

        constexpr auto registrarXml = R"(<node>
  <interface name="com.canonical.AppMenu.Registrar">
    <method name="RegisterWindow">
      <arg type="u" name="windowId" direction="in"/>
      <arg type="o" name="menuObjectPath" direction="in"/>
    </method>
  </interface>
</node>)";

        // Turns one (id, properties, children) node into an Item, calling itself for the children.
        // A property that is absent, or has another type than the one asked for, leaves the Item's
        // default in place.
        FakeRegistrar::Item itemFrom (GVariant* layout)
        {
            FakeRegistrar::Item item;
            gint32 id = 0;
            GVariant* properties = nullptr;
            GVariant* children = nullptr;
            // Each @ hands out a new reference, released at the end. The strings looked up below
            // with &s are borrowed from properties, so they are copied into the Item while it is
            // still held.
            g_variant_get (layout, "(i@a{sv}@av)", &id, &properties, &children);
            item.id = id;

            const gchar* text = nullptr;

            if (g_variant_lookup (properties, "label", "&s", &text))
                item.label = juce::String::fromUTF8 (text);

            if (g_variant_lookup (properties, "type", "&s", &text))
                item.type = text;

            gboolean enabled = TRUE;

            if (g_variant_lookup (properties, "enabled", "b", &enabled))
                item.enabled = enabled != FALSE;

            gint32 state = 0;

            // Only 1 counts as toggled; 0, any other value and a missing property all give false.
            if (g_variant_lookup (properties, "toggle-state", "i", &state))
                item.toggled = state == 1;

            if (auto* shortcut = g_variant_lookup_value (properties, "shortcut", G_VARIANT_TYPE ("aas")))
            {
                // A shortcut is a list of key combinations, each a list of strings. Only the first
                // is kept: [["Control", "S"], ["F2"]] gives "Control", "S".
                if (g_variant_n_children (shortcut) > 0)
                {
                    auto* first = g_variant_get_child_value (shortcut, 0);
                    gsize count = 0;
                    auto* keys = g_variant_get_strv (first, &count);

                    for (gsize i = 0; i < count; ++i)
                        item.shortcut.add (keys[i]);

                    // Only the array is ours to free; the strings in it belong to first, which
                    // therefore has to outlive the loop above.
                    g_free (keys);
                    g_variant_unref (first);
                }

                g_variant_unref (shortcut);
            }

            const auto count = g_variant_n_children (children);

            for (gsize i = 0; i < count; ++i)
            {
                auto* boxed = g_variant_get_child_value (children, i);
                // Children are of type av, so each one is a variant wrapped round the node and has
                // to be unwrapped before it can be read; both layers are references of their own.
                auto* child = g_variant_get_variant (boxed);
                item.children.push_back (itemFrom (child));
                g_variant_unref (child);
                g_variant_unref (boxed);
            }

            g_variant_unref (properties);
            g_variant_unref (children);
            return item;
        }
    } // namespace

    struct FakeRegistrar::Impl
    {
        explicit Impl (FakeRegistrar& o, const juce::String& address)
            : owner (o)
        {
            GError* error = nullptr;
            // Opens a connection of its own instead of GLib's shared session bus, so the registrar
            // has a different unique name from the code under test, even within one process. On
            // failure connection stays null.
            connection = g_dbus_connection_new_for_address_sync (address.toRawUTF8(),
                                                                 static_cast<GDBusConnectionFlags> (G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                                                                                    | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                                 nullptr,
                                                                 nullptr,
                                                                 &error);

            if (error != nullptr)
                g_error_free (error);

            if (connection != nullptr)
            {
                // Losing the bus must not end the whole test process.
                g_dbus_connection_set_exit_on_close (connection, FALSE);
                // No sender or path is given, so requests from any menu on the bus are noted,
                // registered here or not.
                activationId = g_dbus_connection_signal_subscribe (
                    connection, nullptr, "com.canonical.dbusmenu", "ItemActivationRequested", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, [] (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data) {
                        gint32 id = 0;
                        guint32 timestamp = 0;
                        g_variant_get (parameters, "(iu)", &id, &timestamp);
                        static_cast<Impl*> (data)->owner.activationRequests.push_back (id);
                    },
                    this,
                    nullptr);
            }

            info = g_dbus_node_info_new_for_xml (registrarXml, nullptr);
        }

        ~Impl()
        {
            // The object, the subscription and the names all depend on the connection, so they go
            // before it is closed; the first two also hold a pointer to this Impl.
            if (objectId != 0)
                g_dbus_connection_unregister_object (connection, objectId);

            if (activationId != 0)
                g_dbus_connection_signal_unsubscribe (connection, activationId);

            releaseNames();

            if (info != nullptr)
                g_dbus_node_info_unref (info);

            if (connection != nullptr)
            {
                g_dbus_connection_close_sync (connection, nullptr, nullptr);
                g_object_unref (connection);
            }
        }

        void releaseNames()
        {
            for (auto id : ownerIds)
                g_bus_unown_name (id);

            // Forgetting the ids keeps the destructor from giving them up a second time and lets
            // ownName be called again.
            ownerIds.clear();
        }

        static void methodCalled (GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
        {
            auto& self = *static_cast<Impl*> (data);

            if (juce::String (method) != "RegisterWindow")
            {
                g_dbus_method_invocation_return_dbus_error (invocation, "org.freedesktop.DBus.Error.UnknownMethod", "no such method");
                return;
            }

            guint32 windowId = 0;
            const gchar* path = nullptr;
            g_variant_get (parameters, "(u&o)", &windowId, &path);
            // Copies the borrowed path and the caller's unique bus name, and does so before
            // replying: a client that has its answer is already in the list.
            self.owner.registrations.push_back ({ windowId, sender, path });
            g_dbus_method_invocation_return_value (invocation, nullptr);
        }

        // Waits, running the message loop (and with it GLib's context), for a call's answer.
        GVariant* call (const char* destination, const char* path, const char* interface, const char* method, GVariant* parameters, const GVariantType* replyType)
        {
            // Shared between the waiting call and the callback, because the wait can end first;
            // the callback's own heap-held pointer then keeps this alive until the answer comes.
            struct Outcome
            {
                bool done = false;
                GVariant* value = nullptr;
            };

            auto outcome = std::make_shared<Outcome>();
            auto* keep = new std::shared_ptr<Outcome> (outcome);

            // The call gives up after 5000 ms, before pumpUntil's default bound of 10000, so a
            // silent peer normally ends as a null value. NO_AUTO_START keeps the bus from starting
            // an installed service to answer.
            g_dbus_connection_call (
                connection, destination, path, interface, method, parameters, replyType, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, [] (GObject* source, GAsyncResult* result, gpointer data) {
                    std::unique_ptr<std::shared_ptr<Outcome>> held (static_cast<std::shared_ptr<Outcome>*> (data));
                    (*held)->value = g_dbus_connection_call_finish (G_DBUS_CONNECTION (source), result, nullptr);
                    (*held)->done = true;
                },
                keep);

            // GLib only runs the answer's callback from its context, which the
            // code under test drives; until it has started, drive it here.
            pumpUntil ([&] {
                g_main_context_iteration (nullptr, FALSE);
                return outcome->done;
            });
            // Null after an error, a timeout or a reply of another type than replyType; otherwise
            // the caller owns the reference and must release it.
            return outcome->value;
        }

        FakeRegistrar& owner;
        GDBusConnection* connection = nullptr;
        GDBusNodeInfo* info = nullptr;
        std::vector<guint> ownerIds;
        // GLib's ids are never 0 on success, so 0 here and below means that there is nothing to
        // undo.
        guint objectId = 0;
        guint activationId = 0;
    };

    FakeRegistrar::FakeRegistrar (const juce::String& busAddress)
        : impl (std::make_unique<Impl> (*this, busAddress))
    {
    }

    // Defined here because Impl is complete only in this file. impl is the last member declared,
    // so it is destroyed first, while the vectors its callbacks write to still exist.
    FakeRegistrar::~FakeRegistrar() = default;

    void FakeRegistrar::ownName (bool withValaPanelName)
    {
        const auto own = [this] (const char* name) {
            impl->ownerIds.push_back (g_bus_own_name_on_connection (impl->connection, name, G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr));
        };

        // The vala-panel name first: the clock asks about it when the other appears.
        if (withValaPanelName)
            own (valaPanelName);

        own (registrarName);
        // Asking for a name is asynchronous, so this waits until the bus itself reports an owner.
        // The bus handles one connection's requests in order, so the vala-panel request has been
        // dealt with by then too.
        pumpUntil ([this] { return nameHasOwner (registrarName); });
    }

    void FakeRegistrar::releaseName()
    {
        // Gives up both names if both were taken, though the wait below looks only at the
        // registrar's.
        impl->releaseNames();
        pumpUntil ([this] { return ! nameHasOwner (registrarName); });
    }

    void FakeRegistrar::exportObject()
    {
        static const GDBusInterfaceVTable vtable { &Impl::methodCalled, nullptr, nullptr, {} };
        // The impl pointer comes back as methodCalled's data; the id lets Impl's destructor
        // withdraw the object before that pointer dies.
        impl->objectId = g_dbus_connection_register_object (impl->connection, "/com/canonical/AppMenu/Registrar", impl->info->interfaces[0], &vtable, impl.get(), nullptr, nullptr);
    }

    bool FakeRegistrar::nameHasOwner (const juce::String& name)
    {
        auto* answer = impl->call ("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner", g_variant_new ("(s)", name.toRawUTF8()), G_VARIANT_TYPE ("(b)"));

        if (answer == nullptr)
            return false;

        // g_variant_get writes a gboolean, which is an int, so a bool must not be passed in its
        // place.
        gboolean owned = FALSE;
        g_variant_get (answer, "(b)", &owned);
        g_variant_unref (answer);
        return owned != FALSE;
    }

    FakeRegistrar::Item FakeRegistrar::readLayout()
    {
        if (registrations.empty())
            return {};

        const auto& last = registrations.back();
        // Parent 0 is the root, depth -1 asks for all levels, and the empty list of names asks for
        // every property. The call goes to the sender's unique name, so it reaches the very
        // connection that registered.
        auto* answer = impl->call (last.sender.toRawUTF8(), last.path.toRawUTF8(), "com.canonical.dbusmenu", "GetLayout", g_variant_new ("(ii@as)", 0, -1, g_variant_new_strv (nullptr, 0)), G_VARIANT_TYPE ("(u(ia{sv}av))"));

        if (answer == nullptr)
            return {};

        guint32 revision = 0;
        GVariant* layout = nullptr;
        g_variant_get (answer, "(u@(ia{sv}av))", &revision, &layout);
        auto root = itemFrom (layout);
        g_variant_unref (layout);
        g_variant_unref (answer);
        return root;
    }

    bool FakeRegistrar::sendEvent (int itemId, const char* eventName)
    {
        if (registrations.empty())
            return false;

        const auto& last = registrations.back();
        // The event carries a dummy integer as its data and 0 as its timestamp. Any reply type
        // will do, so true means that the menu answered without an error, not that the item did
        // something.
        auto* answer = impl->call (last.sender.toRawUTF8(), last.path.toRawUTF8(), "com.canonical.dbusmenu", "Event", g_variant_new ("(isvu)", itemId, eventName, g_variant_new_int32 (0), 0u), nullptr);

        if (answer == nullptr)
            return false;

        g_variant_unref (answer);
        return true;
    }
} // namespace test
