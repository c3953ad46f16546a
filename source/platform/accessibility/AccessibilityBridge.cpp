#include "platform/accessibility/AccessibilityBridge.h"

#include "platform/accessibility/AtSpiRules.h"
#include "platform/accessibility/FrameworkEvents.h"
#include "platform/bus/GLibLoop.h"
#include "platform/bus/SessionBus.h"

#include <gio/gio.h>

#include <map>
#include <set>

namespace platform
{
    namespace
    {
        constexpr const char* accessiblePrefix = "/org/a11y/atspi/accessible";
        constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
        constexpr const char* nullPath = "/org/a11y/atspi/null";
        constexpr const char* registryName = "org.a11y.atspi.Registry";
        constexpr const char* registryPath = "/org/a11y/atspi/registry";
        constexpr const char* unknownObject = "org.freedesktop.DBus.Error.UnknownObject";
        constexpr const char* invalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

        // The interfaces as at-spi2-core 2.46 describes them, less what a
        // read-only tree has no use for.
        constexpr const char* introspection = R"xml(
<node>
  <interface name="org.a11y.atspi.Accessible">
    <property name="Name" type="s" access="read"/>
    <property name="Description" type="s" access="read"/>
    <property name="HelpText" type="s" access="read"/>
    <property name="Parent" type="(so)" access="read"/>
    <property name="ChildCount" type="i" access="read"/>
    <property name="Locale" type="s" access="read"/>
    <property name="AccessibleId" type="s" access="read"/>
    <method name="GetChildAtIndex"><arg direction="in" type="i"/><arg direction="out" type="(so)"/></method>
    <method name="GetChildren"><arg direction="out" type="a(so)"/></method>
    <method name="GetIndexInParent"><arg direction="out" type="i"/></method>
    <method name="GetRelationSet"><arg direction="out" type="a(ua(so))"/></method>
    <method name="GetRole"><arg direction="out" type="u"/></method>
    <method name="GetRoleName"><arg direction="out" type="s"/></method>
    <method name="GetLocalizedRoleName"><arg direction="out" type="s"/></method>
    <method name="GetState"><arg direction="out" type="au"/></method>
    <method name="GetAttributes"><arg direction="out" type="a{ss}"/></method>
    <method name="GetApplication"><arg direction="out" type="(so)"/></method>
    <method name="GetInterfaces"><arg direction="out" type="as"/></method>
  </interface>
  <interface name="org.a11y.atspi.Application">
    <property name="ToolkitName" type="s" access="read"/>
    <property name="Version" type="s" access="read"/>
    <property name="AtspiVersion" type="s" access="read"/>
    <property name="Id" type="i" access="readwrite"/>
    <method name="GetLocale"><arg direction="in" type="u"/><arg direction="out" type="s"/></method>
    <method name="RegisterEventListener"><arg direction="in" type="s"/></method>
    <method name="DeregisterEventListener"><arg direction="in" type="s"/></method>
    <method name="GetApplicationBusAddress"><arg direction="out" type="s"/></method>
  </interface>
  <interface name="org.a11y.atspi.Component">
    <method name="Contains"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="b"/></method>
    <method name="GetAccessibleAtPoint"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="(so)"/></method>
    <method name="GetExtents"><arg direction="in" type="u"/><arg direction="out" type="(iiii)"/></method>
    <method name="GetPosition"><arg direction="in" type="u"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetSize"><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetLayer"><arg direction="out" type="u"/></method>
    <method name="GetMDIZOrder"><arg direction="out" type="n"/></method>
    <method name="GrabFocus"><arg direction="out" type="b"/></method>
    <method name="GetAlpha"><arg direction="out" type="d"/></method>
  </interface>
  <interface name="org.a11y.atspi.Action">
    <property name="NActions" type="i" access="read"/>
    <method name="GetDescription"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
    <method name="GetName"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
    <method name="GetLocalizedName"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
    <method name="GetKeyBinding"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
    <method name="GetActions"><arg direction="out" type="a(sss)"/></method>
    <method name="DoAction"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  </interface>
  <interface name="org.a11y.atspi.Value">
    <property name="MinimumValue" type="d" access="read"/>
    <property name="MaximumValue" type="d" access="read"/>
    <property name="MinimumIncrement" type="d" access="read"/>
    <property name="CurrentValue" type="d" access="readwrite"/>
    <property name="Text" type="s" access="read"/>
  </interface>
  <interface name="org.a11y.atspi.Text">
    <property name="CharacterCount" type="i" access="read"/>
    <property name="CaretOffset" type="i" access="read"/>
    <method name="GetText"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
    <method name="GetCharacterAtOffset"><arg direction="in" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetStringAtOffset"><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="s"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetTextAtOffset"><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="s"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetNSelections"><arg direction="out" type="i"/></method>
    <method name="GetSelection"><arg direction="in" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetAttributes"><arg direction="in" type="i"/><arg direction="out" type="a{ss}"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetAttributeRun"><arg direction="in" type="i"/><arg direction="in" type="b"/><arg direction="out" type="a{ss}"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetAttributeValue"><arg direction="in" type="i"/><arg direction="in" type="s"/><arg direction="out" type="s"/></method>
    <method name="GetDefaultAttributes"><arg direction="out" type="a{ss}"/></method>
    <method name="GetDefaultAttributeSet"><arg direction="out" type="a{ss}"/></method>
    <method name="GetCharacterExtents"><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetRangeExtents"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetOffsetAtPoint"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="i"/></method>
  </interface>
  <interface name="org.a11y.atspi.Cache">
    <method name="GetItems"><arg direction="out" type="a((so)(so)(so)iiassusau)"/></method>
    <signal name="AddAccessible"><arg type="((so)(so)(so)iiassusau)"/></signal>
    <signal name="RemoveAccessible"><arg type="(so)"/></signal>
  </interface>
</node>)xml";

        GDBusNodeInfo* interfaces()
        {
            // Parsed once and kept for the process.
            static GDBusNodeInfo* const info = g_dbus_node_info_new_for_xml (introspection, nullptr);
            return info;
        }

        GDBusInterfaceInfo* interfaceNamed (const char* name)
        {
            return g_dbus_node_info_lookup_interface (interfaces(), name);
        }

        constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
        constexpr const char* applicationInterface = "org.a11y.atspi.Application";
        constexpr const char* componentInterface = "org.a11y.atspi.Component";
        constexpr const char* actionInterface = "org.a11y.atspi.Action";
        constexpr const char* valueInterface = "org.a11y.atspi.Value";
        constexpr const char* textInterface = "org.a11y.atspi.Text";
        constexpr const char* cacheInterface = "org.a11y.atspi.Cache";

        juce::String envOrEmpty (const char* name)
        {
            const auto* value = g_getenv (name);
            return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
        }

        const char* roleNameFor (juce::uint32 role)
        {
            switch (role)
            {
                case 75:
                    return "application";
                case 23:
                    return "frame";
                case 16:
                    return "dialog";
                case 69:
                    return "window";
                case 34:
                    return "menu bar";
                case 41:
                    return "popup menu";
                case 33:
                    return "menu";
                case 35:
                    return "menu item";
                case 43:
                    return "push button";
                case 62:
                    return "toggle button";
                case 44:
                    return "radio button";
                case 29:
                    return "label";
                case 116:
                    return "static";
                case 79:
                    return "entry";
                case 39:
                    return "panel";
                case 104:
                    return "title bar";
                default:
                    return "unknown";
            }
        }
    } // namespace

    //==============================================================================
    struct AccessibilityBridge::Impl final : private accessibility::FrameworkEventSink,
                                             private juce::FocusChangeListener,
                                             private juce::AsyncUpdater
    {
        Impl()
        {
            if (envOrEmpty ("NO_AT_BRIDGE") == "1" || ! loop->isRunning())
                return;

            accessibility::setFrameworkEventSink (this);
            juce::Desktop::getInstance().addFocusChangeListener (this);
            sinkInstalled = true;

            directAddress = envOrEmpty ("AT_SPI_BUS_ADDRESS");

            if (directAddress.isNotEmpty())
            {
                connectAccessibilityBus (directAddress);
                return;
            }

            // The process's one session connection, shared with the global menu;
            // never a bus GLib would launch.
            if (! SessionBus::isNamedByEnvironment())
                return;

            sessionCancellable = g_cancellable_new();
            sessionBus = std::make_unique<SessionBus> ([this] (GDBusConnection* connection) {
                if (connection != nullptr)
                    sessionConnected (connection);
            });
        }

        ~Impl() override
        {
            cancelPendingUpdate();
            leaveAccessibilityBus();

            if (sessionCancellable != nullptr)
            {
                g_cancellable_cancel (sessionCancellable);
                g_object_unref (sessionCancellable);
            }

            // The connection is the process's, and stays open for its other users.
            if (session != nullptr)
            {
                if (statusSubscription != 0)
                    g_dbus_connection_signal_unsubscribe (session, statusSubscription);

                if (busWatch != 0)
                    g_bus_unwatch_name (busWatch);
            }

            sessionBus = nullptr;

            if (sinkInstalled)
            {
                juce::Desktop::getInstance().removeFocusChangeListener (this);
                accessibility::setFrameworkEventSink (nullptr);
            }

            loop->kick();
        }

        //==============================================================================
        // Every call is answered on the message thread, through a weak
        // reference: an answer that comes after the bridge has gone is dropped.
        // The handler gets the reply, or nullptr for an error.
        using Answered = void (Impl::*) (GVariant* reply, const juce::String& destination);

        struct PendingCall
        {
            juce::WeakReference<Impl> bridge;
            Answered then;
            juce::String destination;
        };

        void call (GDBusConnection* connection, const juce::String& destination, const char* path, const char* interface, const char* method, GVariant* parameters, const char* replyType, GCancellable* cancellable, Answered then)
        {
            g_dbus_connection_call (connection, destination.toRawUTF8(), path, interface, method, parameters, replyType != nullptr ? G_VARIANT_TYPE (replyType) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable, onAnswer, new PendingCall { juce::WeakReference<Impl> (this), then, destination });
            loop->kick();
        }

        static void onAnswer (GObject* source, GAsyncResult* result, gpointer data)
        {
            std::unique_ptr<PendingCall> pending (static_cast<PendingCall*> (data));
            GError* error = nullptr;
            auto* reply = g_dbus_connection_call_finish (G_DBUS_CONNECTION (source), result, &error);

            if (error != nullptr)
                g_error_free (error);

            if (auto* self = pending->bridge.get())
                (self->*(pending->then)) (reply, pending->destination);

            if (reply != nullptr)
                g_variant_unref (reply);
        }

        //==============================================================================
        // The session bus: org.a11y.Bus, its status flags and the address, on
        // the process's shared connection. The accessibility bus has a
        // connection of the bridge's own, opened without waiting.
        using Connected = void (Impl::*) (GDBusConnection*);

        struct OpenCall
        {
            juce::WeakReference<Impl> bridge;
            Connected then;
        };

        void openConnection (const juce::String& address, GCancellable* cancellable, Connected then)
        {
            g_dbus_connection_new_for_address (address.toRawUTF8(),
                                               GDBusConnectionFlags (G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                                                     | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr,
                                               cancellable,
                                               onOpened,
                                               new OpenCall { juce::WeakReference<Impl> (this), then });
            loop->kick();
        }

        static void onOpened (GObject*, GAsyncResult* result, gpointer data)
        {
            std::unique_ptr<OpenCall> call (static_cast<OpenCall*> (data));
            GError* error = nullptr;
            auto* connection = g_dbus_connection_new_for_address_finish (result, &error);

            if (error != nullptr)
                g_error_free (error);

            if (connection == nullptr)
                return;

            g_dbus_connection_set_exit_on_close (connection, FALSE);

            if (auto* self = call->bridge.get())
            {
                (self->*(call->then)) (connection);
                return;
            }

            g_dbus_connection_close (connection, nullptr, nullptr, nullptr);
            g_object_unref (connection);
        }

        void sessionConnected (GDBusConnection* connection)
        {
            session = connection;

            statusSubscription = g_dbus_connection_signal_subscribe (session,
                                                                     "org.a11y.Bus",
                                                                     "org.freedesktop.DBus.Properties",
                                                                     "PropertiesChanged",
                                                                     "/org/a11y/bus",
                                                                     "org.a11y.Status",
                                                                     G_DBUS_SIGNAL_FLAGS_NONE,
                                                                     onStatusChanged,
                                                                     this,
                                                                     nullptr);

            busWatch = g_bus_watch_name_on_connection (session,
                                                       "org.a11y.Bus",
                                                       G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                       onBusAppeared,
                                                       onBusVanished,
                                                       this,
                                                       nullptr);
            loop->kick();
        }

        static void onBusAppeared (GDBusConnection*, const gchar*, const gchar*, gpointer data)
        {
            auto& self = *static_cast<Impl*> (data);
            self.busOwned = true;
            self.askForStatus();
        }

        void askForStatus()
        {
            call (session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "GetAll", g_variant_new ("(s)", "org.a11y.Status"), "(a{sv})", sessionCancellable, &Impl::statusRead);
        }

        static void onBusVanished (GDBusConnection*, const gchar*, gpointer data)
        {
            auto& self = *static_cast<Impl*> (data);
            self.busOwned = false;
            self.isEnabled = self.screenReaderEnabled = false;
            self.followStatus();
        }

        void statusRead (GVariant* reply, const juce::String&)
        {
            if (reply == nullptr)
                return;

            GVariant* properties = nullptr;
            g_variant_get (reply, "(@a{sv})", &properties);
            readStatus (properties);
            g_variant_unref (properties);
        }

        static void onStatusChanged (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data)
        {
            // Both flags read again: the launcher ties IsEnabled to
            // ScreenReaderEnabled and tells of the one that was set.
            auto& self = *static_cast<Impl*> (data);

            if (self.busOwned)
                self.askForStatus();
        }

        void readStatus (GVariant* properties)
        {
            gboolean flag = FALSE;

            if (g_variant_lookup (properties, "IsEnabled", "b", &flag))
                isEnabled = flag != FALSE;

            if (g_variant_lookup (properties, "ScreenReaderEnabled", "b", &flag))
                screenReaderEnabled = flag != FALSE;

            followStatus();
        }

        void followStatus()
        {
            const auto wanted = busOwned && atspi::shouldConnect (isEnabled, screenReaderEnabled, false);

            if (wanted == onAccessibilityBus)
                return;

            if (! wanted)
            {
                leaveAccessibilityBus();
                return;
            }

            onAccessibilityBus = true;
            addressCancellable = g_cancellable_new();
            call (session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, "(s)", addressCancellable, &Impl::addressRead);
        }

        void addressRead (GVariant* reply, const juce::String&)
        {
            if (reply == nullptr || ! onAccessibilityBus || a11yCancellable != nullptr)
                return;

            const gchar* address = nullptr;
            g_variant_get (reply, "(&s)", &address);
            connectAccessibilityBus (juce::String::fromUTF8 (address));
        }

        //==============================================================================
        // The accessibility bus: our objects, the registry and its listeners.
        void connectAccessibilityBus (const juce::String& address)
        {
            onAccessibilityBus = true;
            a11yCancellable = g_cancellable_new();
            openConnection (address, a11yCancellable, &Impl::accessibilityConnected);
        }

        void accessibilityConnected (GDBusConnection* connection)
        {
            // Switched off again while the connection was being made.
            if (! onAccessibilityBus || a11y != nullptr)
            {
                g_dbus_connection_close (connection, nullptr, nullptr, nullptr);
                g_object_unref (connection);
                return;
            }

            a11y = connection;
            uniqueName = juce::String::fromUTF8 (g_dbus_connection_get_unique_name (a11y));

            static const GDBusSubtreeVTable subtree { enumerateNodes, introspectNode, dispatchNode, {} };
            subtreeId = g_dbus_connection_register_subtree (a11y,
                                                            accessiblePrefix,
                                                            &subtree,
                                                            G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES,
                                                            this,
                                                            nullptr,
                                                            nullptr);

            static const GDBusInterfaceVTable cache { onCacheCall, nullptr, nullptr, {} };
            cacheId = g_dbus_connection_register_object (a11y, "/org/a11y/atspi/cache", interfaceNamed (cacheInterface), &cache, this, nullptr, nullptr);

            // Subscribed before the registry is asked for its list, so that no
            // listener coming meanwhile is missed.
            registeredSubscription = g_dbus_connection_signal_subscribe (a11y, registryName, "org.a11y.atspi.Registry", "EventListenerRegistered", registryPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onListenerRegistered, this, nullptr);
            deregisteredSubscription = g_dbus_connection_signal_subscribe (a11y, registryName, "org.a11y.atspi.Registry", "EventListenerDeregistered", registryPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onListenerDeregistered, this, nullptr);

            // Started if need be, as every toolkit's bridge does; a registry
            // that starts again later is heard here and given the application
            // once more.
            registryWatch = g_bus_watch_name_on_connection (a11y, registryName, G_BUS_NAME_WATCHER_FLAGS_AUTO_START, onRegistryAppeared, onRegistryVanished, this, nullptr);
            loop->kick();
        }

        void leaveAccessibilityBus()
        {
            onAccessibilityBus = false;

            for (auto** cancellable : { &addressCancellable, &a11yCancellable })
            {
                if (*cancellable != nullptr)
                {
                    g_cancellable_cancel (*cancellable);
                    g_object_unref (*cancellable);
                    *cancellable = nullptr;
                }
            }

            if (a11y != nullptr)
            {
                if (embeddedWith.isNotEmpty())
                    g_dbus_connection_call (a11y, embeddedWith.toRawUTF8(), rootPath, "org.a11y.atspi.Socket", "Unembed", g_variant_new ("((so))", uniqueName.toRawUTF8(), rootPath), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);

                for (auto id : { registeredSubscription, deregisteredSubscription })
                    if (id != 0)
                        g_dbus_connection_signal_unsubscribe (a11y, id);

                if (registryWatch != 0)
                    g_bus_unwatch_name (registryWatch);

                if (subtreeId != 0)
                    g_dbus_connection_unregister_subtree (a11y, subtreeId);

                if (cacheId != 0)
                    g_dbus_connection_unregister_object (a11y, cacheId);

                g_dbus_connection_flush (a11y, nullptr, nullptr, nullptr);
                g_dbus_connection_close (a11y, nullptr, nullptr, nullptr);
                g_object_unref (a11y);
                a11y = nullptr;
            }

            registeredSubscription = deregisteredSubscription = registryWatch = subtreeId = cacheId = 0;
            embeddedWith = pendingWith = uniqueName = {};
            listeners.clear();
            handlerIds.clear();
            handlersById.clear();
            windowsActive.clear();
            pendingNames.clear();
            menuTitles.clear();
            lastFocused = nullptr;
            loop->kick();
        }

        //==============================================================================
        static void onRegistryAppeared (GDBusConnection*, const gchar*, const gchar* owner, gpointer data)
        {
            auto& self = *static_cast<Impl*> (data);
            const auto name = juce::String::fromUTF8 (owner);

            if (atspi::needsEmbed (name, self.embeddedWith, self.pendingWith))
                self.embed (name);
        }

        static void onRegistryVanished (GDBusConnection*, const gchar*, gpointer data)
        {
            auto& self = *static_cast<Impl*> (data);
            self.embeddedWith = self.pendingWith = {};
            self.listeners.clear();
        }

        void embed (const juce::String& owner)
        {
            pendingWith = owner;
            call (a11y, owner, rootPath, "org.a11y.atspi.Socket", "Embed", g_variant_new ("((so))", uniqueName.toRawUTF8(), rootPath), "((so))", a11yCancellable, &Impl::embedded);
        }

        void embedded (GVariant* reply, const juce::String& owner)
        {
            if (pendingWith != owner)
                return;

            pendingWith = {};

            if (reply == nullptr)
                return;

            const gchar *name = nullptr, *path = nullptr;
            g_variant_get (reply, "((&s&o))", &name, &path);
            desktopName = juce::String::fromUTF8 (name);
            desktopPath = juce::String::fromUTF8 (path);
            embeddedWith = owner;
            ++embedCount;

            call (a11y, owner, registryPath, "org.a11y.atspi.Registry", "GetRegisteredEvents", nullptr, nullptr, a11yCancellable, &Impl::listenersRead);
        }

        void listenersRead (GVariant* reply, const juce::String& owner)
        {
            if (reply == nullptr || owner != embeddedWith || g_variant_n_children (reply) != 1)
                return;

            listeners.clear();
            auto* list = g_variant_get_child_value (reply, 0);

            for (gsize i = 0; i < g_variant_n_children (list); ++i)
            {
                auto* entry = g_variant_get_child_value (list, i);
                addListener (entry);
                g_variant_unref (entry);
            }

            g_variant_unref (list);
        }

        // (bus name, event, ...): the registry of 2.46 may add properties after.
        static bool readListener (GVariant* entry, juce::String& busName, juce::String& event)
        {
            if (! g_variant_is_container (entry) || g_variant_n_children (entry) < 2)
                return false;

            auto* first = g_variant_get_child_value (entry, 0);
            auto* second = g_variant_get_child_value (entry, 1);
            const auto ok = g_variant_is_of_type (first, G_VARIANT_TYPE_STRING) && g_variant_is_of_type (second, G_VARIANT_TYPE_STRING);

            if (ok)
            {
                busName = juce::String::fromUTF8 (g_variant_get_string (first, nullptr));
                event = juce::String::fromUTF8 (g_variant_get_string (second, nullptr));
            }

            g_variant_unref (first);
            g_variant_unref (second);
            return ok;
        }

        void addListener (GVariant* entry)
        {
            juce::String busName, event;

            if (readListener (entry, busName, event))
                listeners.add (busName, event);
        }

        static void onListenerRegistered (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data)
        {
            static_cast<Impl*> (data)->addListener (parameters);
        }

        static void onListenerDeregistered (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data)
        {
            juce::String busName, event;

            if (readListener (parameters, busName, event))
                static_cast<Impl*> (data)->listeners.remove (busName, event);
        }

        //==============================================================================
        // The nodes: the application at root, every handler at a number of its
        // own for its life.
        struct Node
        {
            bool isRoot = false;
            juce::AccessibilityHandler* handler = nullptr;

            bool exists() const noexcept { return isRoot || handler != nullptr; }
        };

        Node nodeAt (const char* objectPath) const
        {
            const auto path = juce::String::fromUTF8 (objectPath);

            if (path == rootPath)
                return { true, nullptr };

            const auto prefix = juce::String (accessiblePrefix) + "/";

            if (! path.startsWith (prefix))
                return {};

            const auto tail = path.substring (prefix.length());

            if (! tail.containsOnly ("0123456789"))
                return {};

            const auto found = handlersById.find ((juce::uint64) tail.getLargeIntValue());
            return { false, found != handlersById.end() ? found->second : nullptr };
        }

        juce::String pathFor (const juce::AccessibilityHandler* handler)
        {
            if (handler == nullptr)
                return rootPath;

            auto* mutableHandler = const_cast<juce::AccessibilityHandler*> (handler);
            auto found = handlerIds.find (mutableHandler);

            if (found == handlerIds.end())
            {
                const auto id = nextId++;
                found = handlerIds.emplace (mutableHandler, id).first;
                handlersById.emplace (id, mutableHandler);
            }

            return juce::String (accessiblePrefix) + "/" + juce::String ((juce::int64) found->second);
        }

        GVariant* referenceTo (const juce::AccessibilityHandler* handler)
        {
            return g_variant_new ("(so)", uniqueName.toRawUTF8(), pathFor (handler).toRawUTF8());
        }

        GVariant* nullReference() const
        {
            return g_variant_new ("(so)", "", nullPath);
        }

        // The framework hides a menu bar from readers, leaving its menus loose
        // in the window, and gives every plain component a handler of no role;
        // AT-SPI readers expect the bar, and have no use for the rest, whose
        // children take their place.
        static bool isExposed (const juce::AccessibilityHandler& handler)
        {
            if (handler.getRole() == juce::AccessibilityRole::menuBar)
                return true;

            return ! handler.isIgnored() && handler.getRole() != juce::AccessibilityRole::unspecified;
        }

        static void collectChildren (juce::Component& component, std::vector<juce::AccessibilityHandler*>& found)
        {
            for (auto* child : component.getChildren())
            {
                if (! child->isVisible())
                    continue;

                if (auto* handler = child->getAccessibilityHandler())
                {
                    if (isExposed (*handler))
                        found.push_back (handler);
                    else
                        collectChildren (*child, found);
                }
            }
        }

        static std::vector<juce::AccessibilityHandler*> topLevels()
        {
            std::vector<juce::AccessibilityHandler*> found;
            auto& desktop = juce::Desktop::getInstance();

            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* component = desktop.getComponent (i))
                    if (auto* handler = component->getAccessibilityHandler())
                        if (isExposed (*handler))
                            found.push_back (handler);

            return found;
        }

        static std::vector<juce::AccessibilityHandler*> childrenOf (const Node& node)
        {
            if (node.isRoot)
                return topLevels();

            std::vector<juce::AccessibilityHandler*> found;
            collectChildren (node.handler->getComponent(), found);
            return found;
        }

        static juce::AccessibilityHandler* exposedParentOf (const juce::AccessibilityHandler& handler)
        {
            for (auto* parent = handler.getComponent().getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
                if (auto* parentHandler = parent->getAccessibilityHandler(); parentHandler != nullptr && isExposed (*parentHandler))
                    return parentHandler;

            return nullptr;
        }

        static Node parentOf (const Node& node)
        {
            if (node.isRoot)
                return {};

            if (auto* parent = exposedParentOf (*node.handler))
                return { false, parent };

            return { true, nullptr };
        }

        static juce::uint32 roleOf (const Node& node)
        {
            if (node.isRoot)
                return 75; // application

            // The entries of a menu bar are the menus themselves.
            if (node.handler->getRole() == juce::AccessibilityRole::menuItem)
                if (auto* parent = exposedParentOf (*node.handler); parent != nullptr && parent->getRole() == juce::AccessibilityRole::menuBar)
                    return 33;

            return atspi::roleFor (node.handler->getRole());
        }

        static int indexInParent (const Node& node)
        {
            if (node.isRoot)
                return -1;

            const auto siblings = childrenOf (parentOf (node));
            const auto found = std::find (siblings.begin(), siblings.end(), node.handler);
            return found != siblings.end() ? (int) std::distance (siblings.begin(), found) : -1;
        }

        static bool isTopLevel (const juce::AccessibilityHandler& handler)
        {
            return handler.getComponent().isOnDesktop();
        }

        static bool isWindowActive (const juce::AccessibilityHandler& handler)
        {
            auto* peer = handler.getComponent().getPeer();
            return isTopLevel (handler) && peer != nullptr && peer->isFocused();
        }

        static juce::String applicationName()
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                return app->getApplicationName();

            return {};
        }

        GVariant* stateOf (const Node& node) const
        {
            if (node.isRoot)
                return g_variant_new ("(@au)", wordsOf ({ 0, 0 }));

            const auto& handler = *node.handler;
            const auto& component = handler.getComponent();
            atspi::StateInputs inputs;
            inputs.state = handler.getCurrentState();
            inputs.enabled = component.isEnabled();
            inputs.showing = component.isShowing();
            inputs.visible = component.isVisible();
            inputs.focused = handler.hasFocus (false);

            if (isTopLevel (handler))
            {
                inputs.active = isWindowActive (handler);
                // The window counts as focused while it is active and nothing in
                // it has the framework's focus.
                inputs.focused = inputs.focused || (inputs.active && ! handler.hasFocus (true));

                if (auto* window = dynamic_cast<const juce::ResizableWindow*> (&component))
                    inputs.resizable = window->isResizable();
            }

            if (auto* text = handler.getTextInterface())
            {
                inputs.readOnly = text->isReadOnly();
                inputs.singleLine = true;
            }
            else if (auto* value = handler.getValueInterface())
            {
                inputs.readOnly = value->isReadOnly();
            }

            return g_variant_new ("(@au)", wordsOf (atspi::stateWordsFor (inputs)));
        }

        static GVariant* wordsOf (std::array<juce::uint32, 2> words)
        {
            GVariant* items[] = { g_variant_new_uint32 (words[0]), g_variant_new_uint32 (words[1]) };
            return g_variant_new_array (G_VARIANT_TYPE_UINT32, items, 2);
        }

        static juce::StringArray interfacesOf (const Node& node)
        {
            juce::StringArray names { accessibleInterface };

            if (node.isRoot)
            {
                names.add (applicationInterface);
                return names;
            }

            names.add (componentInterface);

            if (! atspi::actionsOf (node.handler->getActions()).empty())
                names.add (actionInterface);

            if (node.handler->getValueInterface() != nullptr)
                names.add (valueInterface);

            if (node.handler->getTextInterface() != nullptr)
                names.add (textInterface);

            return names;
        }

        //==============================================================================
        static gchar** enumerateNodes (GDBusConnection*, const gchar*, const gchar*, gpointer)
        {
            return g_new0 (gchar*, 1);
        }

        static GDBusInterfaceInfo** introspectNode (GDBusConnection*, const gchar*, const gchar*, const gchar* node, gpointer data)
        {
            if (node == nullptr)
                return nullptr;

            // GLib hands over the path of the call, not of the subtree: the
            // node's own name is what identifies it.
            const auto found = static_cast<Impl*> (data)->nodeAt ((juce::String (accessiblePrefix) + "/" + node).toRawUTF8());

            if (! found.exists())
                return nullptr;

            const auto names = interfacesOf (found);
            auto** infos = g_new0 (GDBusInterfaceInfo*, (gsize) names.size() + 1);

            for (int i = 0; i < names.size(); ++i)
                infos[i] = g_dbus_interface_info_ref (interfaceNamed (names[i].toRawUTF8()));

            return infos;
        }

        static const GDBusInterfaceVTable* dispatchNode (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, gpointer* outData, gpointer data)
        {
            static const GDBusInterfaceVTable table { onMethodCall, onGetProperty, onSetProperty, {} };
            *outData = data;
            return &table;
        }

        //==============================================================================
        static void onMethodCall (GDBusConnection*, const gchar*, const gchar* objectPath, const gchar* interfaceName, const gchar* methodName, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
        {
            auto& self = *static_cast<Impl*> (data);
            const auto node = self.nodeAt (objectPath);

            // A node that has gone since the reader learnt its path.
            if (! node.exists())
            {
                g_dbus_method_invocation_return_dbus_error (invocation, unknownObject, "That object no longer exists");
                return;
            }

            const auto interface = juce::String::fromUTF8 (interfaceName);
            const auto method = juce::String::fromUTF8 (methodName);
            GVariant* reply = nullptr;

            if (interface == accessibleInterface)
                reply = self.accessibleCall (node, method, parameters);
            else if (interface == applicationInterface && node.isRoot)
                reply = self.applicationCall (method);
            else if (interface == componentInterface && ! node.isRoot)
                reply = self.componentCall (*node.handler, method, parameters);
            else if (interface == actionInterface && ! node.isRoot)
                reply = self.actionCall (*node.handler, method, parameters);
            else if (interface == textInterface && ! node.isRoot && node.handler->getTextInterface() != nullptr)
                reply = self.textCall (*node.handler, *node.handler->getTextInterface(), method, parameters);

            if (reply == nullptr)
                g_dbus_method_invocation_return_dbus_error (invocation, invalidArgs, "Not offered here");
            else
                g_dbus_method_invocation_return_value (invocation, reply);

            self.loop->kick();
        }

        GVariant* accessibleCall (const Node& node, const juce::String& method, GVariant* parameters)
        {
            if (method == "GetChildren")
            {
                GVariantBuilder builder;
                g_variant_builder_init (&builder, G_VARIANT_TYPE ("a(so)"));

                for (auto* child : childrenOf (node))
                    g_variant_builder_add_value (&builder, referenceTo (child));

                return g_variant_new ("(a(so))", &builder);
            }

            if (method == "GetChildAtIndex")
            {
                gint32 index = 0;
                g_variant_get (parameters, "(i)", &index);
                const auto children = childrenOf (node);

                if (index < 0 || (size_t) index >= children.size())
                    return g_variant_new ("(@(so))", nullReference());

                return g_variant_new ("(@(so))", referenceTo (children[(size_t) index]));
            }

            if (method == "GetIndexInParent")
                return g_variant_new ("(i)", indexInParent (node));

            if (method == "GetRelationSet")
                return g_variant_new ("(@a(ua(so)))", g_variant_new_array (G_VARIANT_TYPE ("(ua(so))"), nullptr, 0));

            const auto role = roleOf (node);

            if (method == "GetRole")
                return g_variant_new ("(u)", role);

            if (method == "GetRoleName" || method == "GetLocalizedRoleName")
                return g_variant_new ("(s)", roleNameFor (role));

            if (method == "GetState")
                return stateOf (node);

            if (method == "GetAttributes")
            {
                GVariantBuilder builder;
                g_variant_builder_init (&builder, G_VARIANT_TYPE ("a{ss}"));
                g_variant_builder_add (&builder, "{ss}", "toolkit", "JUCE");
                return g_variant_new ("(a{ss})", &builder);
            }

            if (method == "GetApplication")
                return g_variant_new ("(@(so))", referenceTo (nullptr));

            if (method == "GetInterfaces")
            {
                GVariantBuilder builder;
                g_variant_builder_init (&builder, G_VARIANT_TYPE ("as"));

                for (const auto& name : interfacesOf (node))
                    g_variant_builder_add (&builder, "s", name.toRawUTF8());

                return g_variant_new ("(as)", &builder);
            }

            return nullptr;
        }

        GVariant* applicationCall (const juce::String& method)
        {
            if (method == "GetLocale")
                return g_variant_new ("(s)", "");

            if (method == "RegisterEventListener" || method == "DeregisterEventListener")
                return g_variant_new ("()");

            // No peer-to-peer server: readers use the accessibility bus.
            if (method == "GetApplicationBusAddress")
                return g_variant_new ("(s)", "");

            return nullptr;
        }

        static juce::Rectangle<int> extentsOf (const juce::AccessibilityHandler& handler, juce::uint32 coordType)
        {
            const auto& component = handler.getComponent();
            const auto& displays = juce::Desktop::getInstance().getDisplays();
            auto bounds = displays.logicalToPhysical (component.getScreenBounds());

            // 0: the screen's, 1: the window's, 2: the parent's coordinates.
            if (coordType == 1)
                if (auto* top = component.getTopLevelComponent())
                    bounds -= displays.logicalToPhysical (top->getScreenBounds()).getPosition();

            if (coordType == 2)
                if (auto* parent = exposedParentOf (handler))
                    bounds -= displays.logicalToPhysical (parent->getComponent().getScreenBounds()).getPosition();

            return bounds;
        }

        static juce::Point<int> screenPointFor (const juce::AccessibilityHandler& handler, int x, int y, juce::uint32 coordType)
        {
            const auto here = extentsOf (handler, coordType);
            const auto onScreen = extentsOf (handler, 0);
            return juce::Desktop::getInstance().getDisplays().physicalToLogical (juce::Point<int> (x, y) - here.getPosition() + onScreen.getPosition());
        }

        GVariant* componentCall (juce::AccessibilityHandler& handler, const juce::String& method, GVariant* parameters)
        {
            if (method == "GetExtents")
            {
                guint32 coordType = 0;
                g_variant_get (parameters, "(u)", &coordType);
                const auto r = extentsOf (handler, coordType);
                return g_variant_new ("((iiii))", r.getX(), r.getY(), r.getWidth(), r.getHeight());
            }

            if (method == "GetPosition")
            {
                guint32 coordType = 0;
                g_variant_get (parameters, "(u)", &coordType);
                const auto r = extentsOf (handler, coordType);
                return g_variant_new ("(ii)", r.getX(), r.getY());
            }

            if (method == "GetSize")
            {
                const auto r = extentsOf (handler, 0);
                return g_variant_new ("(ii)", r.getWidth(), r.getHeight());
            }

            if (method == "Contains" || method == "GetAccessibleAtPoint")
            {
                gint32 x = 0, y = 0;
                guint32 coordType = 0;
                g_variant_get (parameters, "(iiu)", &x, &y, &coordType);
                const auto point = screenPointFor (handler, x, y, coordType);

                if (method == "Contains")
                    return g_variant_new ("(b)", handler.getComponent().getScreenBounds().contains (point));

                auto* child = handler.getChildAt (point);
                return g_variant_new ("(@(so))", child != nullptr ? referenceTo (child) : nullReference());
            }

            if (method == "GetLayer")
                return g_variant_new ("(u)", isTopLevel (handler) ? 7u : 3u); // window, widget

            if (method == "GetMDIZOrder")
                return g_variant_new ("(n)", (gint16) 0);

            if (method == "GrabFocus")
            {
                handler.grabFocus();
                return g_variant_new ("(b)", TRUE);
            }

            if (method == "GetAlpha")
                return g_variant_new ("(d)", (double) handler.getComponent().getAlpha());

            return nullptr;
        }

        GVariant* actionCall (juce::AccessibilityHandler& handler, const juce::String& method, GVariant* parameters)
        {
            const auto offered = atspi::actionsOf (handler.getActions());

            if (method == "GetActions")
            {
                GVariantBuilder builder;
                g_variant_builder_init (&builder, G_VARIANT_TYPE ("a(sss)"));

                for (auto type : offered)
                    g_variant_builder_add (&builder, "(sss)", atspi::actionNameFor (type), atspi::actionNameFor (type), "");

                return g_variant_new ("(a(sss))", &builder);
            }

            gint32 index = -1;
            g_variant_get (parameters, "(i)", &index);

            if (index < 0 || (size_t) index >= offered.size())
                return nullptr;

            const auto type = offered[(size_t) index];

            if (method == "GetName" || method == "GetLocalizedName" || method == "GetDescription")
                return g_variant_new ("(s)", atspi::actionNameFor (type));

            if (method == "GetKeyBinding")
                return g_variant_new ("(s)", "");

            if (method == "DoAction")
            {
                // Answered first, done from the message queue: a pick closes the
                // menu, and with it the handler the call came to.
                const auto path = pathFor (&handler);
                juce::MessageManager::callAsync ([bridge = juce::WeakReference<Impl> (this), path, type] {
                    if (bridge != nullptr)
                        if (auto* target = bridge->nodeAt (path.toRawUTF8()).handler)
                            target->getActions().invoke (type);
                });
                return g_variant_new ("(b)", TRUE);
            }

            return nullptr;
        }

        GVariant* textCall (const juce::AccessibilityHandler& handler, const juce::AccessibilityTextInterface& text, const juce::String& method, GVariant* parameters)
        {
            // Read once per call: the face's text is the time of the reading.
            const auto all = text.getAllText();
            const auto length = all.length();

            if (method == "GetText")
            {
                gint32 start = 0, end = 0;
                g_variant_get (parameters, "(ii)", &start, &end);

                if (end < 0 || end > length)
                    end = length;

                start = juce::jlimit (0, end, start);
                return g_variant_new ("(s)", all.substring (start, end).toRawUTF8());
            }

            if (method == "GetCharacterAtOffset")
            {
                gint32 offset = 0;
                g_variant_get (parameters, "(i)", &offset);
                return g_variant_new ("(i)", offset >= 0 && offset < length ? (gint32) all[offset] : 0);
            }

            if (method == "GetStringAtOffset" || method == "GetTextAtOffset")
            {
                gint32 offset = 0;
                guint32 boundary = 0;
                g_variant_get (parameters, "(iu)", &offset, &boundary);
                const auto [start, end] = atspi::pieceAt (all, offset, boundary);
                return g_variant_new ("(sii)", all.substring (start, end).toRawUTF8(), start, end);
            }

            if (method == "GetNSelections")
                return g_variant_new ("(i)", text.getSelection().isEmpty() ? 0 : 1);

            if (method == "GetSelection")
            {
                const auto selection = text.getSelection();
                return g_variant_new ("(ii)", selection.getStart(), selection.getEnd());
            }

            const auto noAttributes = [] { return g_variant_new_array (G_VARIANT_TYPE ("{ss}"), nullptr, 0); };

            if (method == "GetAttributes" || method == "GetAttributeRun")
                return g_variant_new ("(@a{ss}ii)", noAttributes(), 0, length);

            if (method == "GetDefaultAttributes" || method == "GetDefaultAttributeSet")
                return g_variant_new ("(@a{ss})", noAttributes());

            if (method == "GetAttributeValue")
                return g_variant_new ("(s)", "");

            if (method == "GetCharacterExtents" || method == "GetRangeExtents")
            {
                gint32 start = 0, end = 0;
                guint32 coordType = 0;

                if (method == "GetCharacterExtents")
                {
                    g_variant_get (parameters, "(iu)", &start, &coordType);
                    end = start + 1;
                }
                else
                {
                    g_variant_get (parameters, "(iiu)", &start, &end, &coordType);
                }

                auto bounds = text.getTextBounds ({ start, end }).getBounds();
                const auto offset = extentsOf (handler, coordType).getPosition() - extentsOf (handler, 0).getPosition();
                bounds = juce::Desktop::getInstance().getDisplays().logicalToPhysical (bounds) + offset;
                return g_variant_new ("(iiii)", bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight());
            }

            if (method == "GetOffsetAtPoint")
            {
                gint32 x = 0, y = 0;
                guint32 coordType = 0;
                g_variant_get (parameters, "(iiu)", &x, &y, &coordType);
                return g_variant_new ("(i)", text.getOffsetAtPoint (screenPointFor (handler, x, y, coordType)));
            }

            return nullptr;
        }

        static GVariant* onGetProperty (GDBusConnection*, const gchar*, const gchar* objectPath, const gchar* interfaceName, const gchar* propertyName, GError** error, gpointer data)
        {
            auto& self = *static_cast<Impl*> (data);
            const auto node = self.nodeAt (objectPath);

            if (! node.exists())
            {
                g_set_error (error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "That object no longer exists");
                return nullptr;
            }

            const auto interface = juce::String::fromUTF8 (interfaceName);
            const auto name = juce::String::fromUTF8 (propertyName);
            GVariant* value = nullptr;

            if (interface == accessibleInterface)
            {
                if (name == "Name")
                    value = g_variant_new_string (self.nameOf (node).toRawUTF8());
                else if (name == "Description")
                    value = g_variant_new_string (node.isRoot ? "" : node.handler->getDescription().toRawUTF8());
                else if (name == "HelpText")
                    value = g_variant_new_string (node.isRoot ? "" : node.handler->getHelp().toRawUTF8());
                else if (name == "Parent")
                    value = self.parentReference (node);
                else if (name == "ChildCount")
                    value = g_variant_new_int32 ((gint32) childrenOf (node).size());
                else if (name == "Locale" || name == "AccessibleId")
                    value = g_variant_new_string ("");
            }
            else if (interface == applicationInterface && node.isRoot)
            {
                if (name == "ToolkitName")
                    value = g_variant_new_string ("JUCE");
                else if (name == "Version")
                    value = g_variant_new_string (juce::SystemStats::getJUCEVersion().fromFirstOccurrenceOf (" v", false, false).toRawUTF8());
                else if (name == "AtspiVersion")
                    value = g_variant_new_string ("2.1");
                else if (name == "Id")
                    value = g_variant_new_int32 (self.applicationId);
            }
            else if (interface == actionInterface && ! node.isRoot)
            {
                if (name == "NActions")
                    value = g_variant_new_int32 ((gint32) atspi::actionsOf (node.handler->getActions()).size());
            }
            else if (interface == valueInterface && ! node.isRoot)
            {
                if (auto* v = node.handler->getValueInterface())
                {
                    const auto range = v->getRange();

                    if (name == "CurrentValue")
                        value = g_variant_new_double (v->getCurrentValue());
                    else if (name == "MinimumValue")
                        value = g_variant_new_double (range.getMinimumValue());
                    else if (name == "MaximumValue")
                        value = g_variant_new_double (range.getMaximumValue());
                    else if (name == "MinimumIncrement")
                        value = g_variant_new_double (range.getInterval());
                    else if (name == "Text")
                        value = g_variant_new_string (v->getCurrentValueAsString().toRawUTF8());
                }
            }
            else if (interface == textInterface && ! node.isRoot)
            {
                if (auto* t = node.handler->getTextInterface())
                {
                    if (name == "CharacterCount")
                        value = g_variant_new_int32 (t->getTotalNumCharacters());
                    else if (name == "CaretOffset")
                        value = g_variant_new_int32 (t->getTextInsertionOffset());
                }
            }

            if (value == nullptr)
                g_set_error (error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No such property here");

            return value;
        }

        static gboolean onSetProperty (GDBusConnection*, const gchar*, const gchar* objectPath, const gchar* interfaceName, const gchar* propertyName, GVariant* value, GError** error, gpointer data)
        {
            auto& self = *static_cast<Impl*> (data);
            const auto node = self.nodeAt (objectPath);
            const auto interface = juce::String::fromUTF8 (interfaceName);
            const auto name = juce::String::fromUTF8 (propertyName);

            // The registry numbers the application as it embeds it.
            if (node.isRoot && interface == applicationInterface && name == "Id")
            {
                self.applicationId = g_variant_get_int32 (value);
                return TRUE;
            }

            if (node.handler != nullptr && interface == valueInterface && name == "CurrentValue")
                if (auto* v = node.handler->getValueInterface(); v != nullptr && ! v->isReadOnly())
                {
                    v->setValue (g_variant_get_double (value));
                    return TRUE;
                }

            g_set_error (error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "Not writable here");
            return FALSE;
        }

        juce::String nameOf (const Node& node) const
        {
            if (node.isRoot)
                return applicationName();

            if (const auto found = menuTitles.find (node.handler); found != menuTitles.end())
                if (node.handler->getTitle().isEmpty())
                    return found->second;

            return node.handler->getTitle();
        }

        GVariant* parentReference (const Node& node)
        {
            if (node.isRoot)
                return desktopName.isNotEmpty() ? g_variant_new ("(so)", desktopName.toRawUTF8(), desktopPath.toRawUTF8())
                                                : nullReference();

            const auto parent = parentOf (node);
            return referenceTo (parent.isRoot ? nullptr : parent.handler);
        }

        static void onCacheCall (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* methodName, GVariant*, GDBusMethodInvocation* invocation, gpointer)
        {
            // Nothing is cached: readers ask each node as they go.
            if (juce::String (methodName) == "GetItems")
                g_dbus_method_invocation_return_value (invocation,
                                                       g_variant_new ("(@a((so)(so)(so)iiassusau))",
                                                                      g_variant_new_array (G_VARIANT_TYPE ("((so)(so)(so)iiassusau)"), nullptr, 0)));
            else
                g_dbus_method_invocation_return_dbus_error (invocation, invalidArgs, "Not offered here");
        }

        //==============================================================================
        // Events, sent only to a registry with a listener for them.
        void emit (const juce::AccessibilityHandler* source, const char* event, const char* interface, const char* member, const char* detail, int detail1, int detail2, GVariant* anyData)
        {
            g_variant_ref_sink (anyData);

            if (a11y != nullptr && embeddedWith.isNotEmpty() && listeners.hears (event))
            {
                GVariantBuilder properties;
                g_variant_builder_init (&properties, G_VARIANT_TYPE ("a{sv}"));
                g_dbus_connection_emit_signal (a11y, nullptr, pathFor (source).toRawUTF8(), interface, member, g_variant_new ("(siiva{sv})", detail, detail1, detail2, anyData, &properties), nullptr);
                ++eventsSent;
                loop->kick();
            }

            g_variant_unref (anyData);
        }

        void emitStateChanged (const juce::AccessibilityHandler* source, const char* state, bool on)
        {
            const auto event = juce::String ("object:state-changed:") + state;
            emit (source, event.toRawUTF8(), "org.a11y.atspi.Event.Object", "StateChanged", state, on ? 1 : 0, 0, g_variant_new_int32 (0));
        }

        void frameworkEvent (const juce::AccessibilityHandler& handler, accessibility::FrameworkEvent event) override
        {
            using E = accessibility::FrameworkEvent;
            auto* key = const_cast<juce::AccessibilityHandler*> (&handler);

            if (event == E::elementDestroyed)
            {
                forget (key);
                return;
            }

            if (a11y == nullptr)
                return;

            switch (event)
            {
                case E::focusChanged:
                    followWindows();
                    followFocus (handler);
                    break;

                case E::windowOpened:
                case E::windowClosed:
                {
                    const auto opened = event == E::windowOpened;
                    const auto index = opened ? indexInParent ({ false, key }) : -1;
                    emit (nullptr, opened ? "object:children-changed:add" : "object:children-changed:remove", "org.a11y.atspi.Event.Object", "ChildrenChanged", opened ? "add" : "remove", index, 0, referenceTo (key));
                    followWindows();
                    break;
                }

                case E::titleChanged:
                case E::valueChanged:
                    // Coalesced: a burst of changes is one event for each node.
                    pendingNames[key] |= (event == E::titleChanged ? 1 : 2);
                    triggerAsyncUpdate();
                    break;

                case E::elementCreated:
                case E::elementDestroyed:
                case E::elementMovedOrResized:
                case E::structureChanged:
                case E::textSelectionChanged:
                case E::textChanged:
                case E::rowSelectionChanged:
                    break;
            }
        }

        void forget (juce::AccessibilityHandler* handler)
        {
            if (auto found = handlerIds.find (handler); found != handlerIds.end())
            {
                handlersById.erase (found->second);
                handlerIds.erase (found);
            }

            windowsActive.erase (handler);
            pendingNames.erase (handler);
            menuTitles.erase (handler);

            if (lastFocused == handler)
                lastFocused = nullptr;
        }

        void followFocus (const juce::AccessibilityHandler& handler)
        {
            auto* focused = handler.hasFocus (false) ? const_cast<juce::AccessibilityHandler*> (&handler) : nullptr;

            if (focused == nullptr && lastFocused != &handler)
                return;

            if (lastFocused == focused)
                return;

            // A menu opened from the bar has no title of its own: it takes the
            // bar's entry that opened it, as readers announce a menu.
            if (focused != nullptr && lastFocused != nullptr && focused->getRole() == juce::AccessibilityRole::popupMenu
                && roleOf ({ false, lastFocused }) == 33)
                menuTitles[focused] = lastFocused->getTitle();

            if (lastFocused != nullptr)
                emitStateChanged (lastFocused, "focused", false);

            lastFocused = focused;

            if (focused != nullptr)
                emitStateChanged (focused, "focused", true);
        }

        void followWindows()
        {
            for (auto* window : topLevels())
            {
                const auto active = isWindowActive (*window);
                const auto known = windowsActive.find (window);

                if (known != windowsActive.end() && known->second == active)
                    continue;

                const auto wasKnown = known != windowsActive.end();
                windowsActive[window] = active;

                // Only a change is told: a window first seen inactive has
                // nothing to say.
                if (! wasKnown && ! active)
                    continue;

                const auto title = window->getTitle();
                emit (window, active ? "window:activate" : "window:deactivate", "org.a11y.atspi.Event.Window", active ? "Activate" : "Deactivate", "", 0, 0, g_variant_new_string (title.toRawUTF8()));
                emitStateChanged (window, "active", active);
            }
        }

        void globalFocusChanged (juce::Component*) override
        {
            if (a11y != nullptr)
                followWindows();
        }

        void handleAsyncUpdate() override
        {
            const auto pending = std::exchange (pendingNames, {});

            for (const auto& [handler, what] : pending)
            {
                if ((what & 1) != 0)
                    emit (handler, "object:property-change:accessible-name", "org.a11y.atspi.Event.Object", "PropertyChange", "accessible-name", 0, 0, g_variant_new_string (handler->getTitle().toRawUTF8()));

                if ((what & 2) != 0)
                    if (auto* value = handler->getValueInterface())
                        emit (handler, "object:property-change:accessible-value", "org.a11y.atspi.Event.Object", "PropertyChange", "accessible-value", 0, 0, g_variant_new_double (value->getCurrentValue()));
            }
        }

        //==============================================================================
        juce::SharedResourcePointer<GLibLoop> loop;
        bool sinkInstalled = false;
        juce::String directAddress;

        GCancellable* sessionCancellable = nullptr;
        std::unique_ptr<SessionBus> sessionBus;
        GDBusConnection* session = nullptr; // sessionBus's
        guint statusSubscription = 0, busWatch = 0;
        bool busOwned = false, isEnabled = false, screenReaderEnabled = false;

        bool onAccessibilityBus = false;
        GCancellable* addressCancellable = nullptr;
        GCancellable* a11yCancellable = nullptr;
        GDBusConnection* a11y = nullptr;
        juce::String uniqueName;
        guint subtreeId = 0, cacheId = 0, registryWatch = 0, registeredSubscription = 0, deregisteredSubscription = 0;
        juce::String embeddedWith, pendingWith, desktopName, desktopPath;
        int embedCount = 0;
        gint32 applicationId = 0;
        atspi::Listeners listeners;
        juce::int64 eventsSent = 0;

        std::map<juce::AccessibilityHandler*, juce::uint64> handlerIds;
        std::map<juce::uint64, juce::AccessibilityHandler*> handlersById;
        juce::uint64 nextId = 1;
        std::map<juce::AccessibilityHandler*, bool> windowsActive;
        std::map<juce::AccessibilityHandler*, int> pendingNames;
        std::map<juce::AccessibilityHandler*, juce::String> menuTitles;
        juce::AccessibilityHandler* lastFocused = nullptr;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Impl)
    };

    //==============================================================================
    AccessibilityBridge::AccessibilityBridge()
        : impl (std::make_unique<Impl>())
    {
    }

    AccessibilityBridge::~AccessibilityBridge() = default;

    bool AccessibilityBridge::isEmbedded() const noexcept
    {
        return impl->embeddedWith.isNotEmpty();
    }

    int AccessibilityBridge::getEmbedCount() const noexcept
    {
        return impl->embedCount;
    }

    int AccessibilityBridge::getListenerCount() const noexcept
    {
        return (int) impl->listeners.size();
    }

    juce::String AccessibilityBridge::getBusName() const
    {
        return impl->uniqueName;
    }
} // namespace platform
