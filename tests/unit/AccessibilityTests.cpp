#include "platform/accessibility/AccessibilityBridge.h"
#include "platform/accessibility/AtSpiRules.h"
#include "support/MessagePump.h"
#include "support/PrivateSessionBus.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform::atspi;

//==============================================================================
TEST (AtSpiRules, ListenersHearWhatTheyNamedAndEverythingUnderIt)
{
    // The two sides are spelt differently, capitals within words against hyphens, so a match needs
    // both brought to one form first. After that the listener's name has to fit from the front:
    // "Focus:" does not hear an event that merely ends in "focused". A trailing colon makes no
    // difference, and an empty name hears whatever is sent.
    const struct
    {
        const char* listener;
        const char* event;
        bool heard;
    } cases[] = {
        { "Object:StateChanged:Focused", "object:state-changed:focused", true },
        { "Object:StateChanged:Focused", "object:state-changed:active", false },
        { "Object:StateChanged", "object:state-changed:focused", true },
        { "Object:", "object:children-changed:add", true },
        { "Object", "object:children-changed:add", true },
        { "object:children-changed", "object:children-changed:remove", true },
        { "Window:Activate", "window:activate", true },
        { "Window:Activate", "window:deactivate", false },
        { "Window:", "object:state-changed:active", false },
        { "Object:PropertyChange:AccessibleName", "object:property-change:accessible-name", true },
        { "Object:PropertyChange:AccessibleName", "object:property-change:accessible-value", false },
        { "Focus:", "object:state-changed:focused", false },
        { "", "window:activate", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (listenerHears (c.listener, c.event), c.heard) << c.listener << " / " << c.event;

    // Both spellings end up the same, and a name already in the normal form passes through
    // unchanged, so normalising twice does no harm.
    EXPECT_EQ (normalisedEventName ("Object:StateChanged:Focused"), "object:state-changed:focused");
    EXPECT_EQ (normalisedEventName ("object:state-changed:focused"), "object:state-changed:focused");
}

TEST (AtSpiRules, ListenersComeAndGoAsTheRegistryTells)
{
    // With nobody registered nothing is heard, unlike an entry with an empty event name, which
    // hears everything.
    Listeners listeners;
    EXPECT_FALSE (listeners.hears ("window:activate"));

    // The same pair added twice counts as two registrations. It therefore takes two removals to
    // silence it, which the steps below go through one at a time.
    listeners.add (":1.5", "Window:Activate");
    listeners.add (":1.5", "Window:Activate");
    listeners.add (":1.7", "Object:StateChanged:Focused");
    EXPECT_TRUE (listeners.hears ("window:activate"));

    // Registered twice, deregistered once: still listening.
    listeners.remove (":1.5", "Window:Activate");
    EXPECT_TRUE (listeners.hears ("window:activate"));
    listeners.remove (":1.5", "Window:Activate");
    EXPECT_FALSE (listeners.hears ("window:activate"));

    // The registry's word that a listener's connection has gone: no event.
    listeners.add (":1.5", "Window:");
    // An empty event name drops what :1.7 had registered, whatever it was for. The entry of :1.5
    // has to survive that, so one listener is left, and its "Window:" covers the deactivate event
    // as well as the activate one.
    listeners.remove (":1.7", "");
    EXPECT_FALSE (listeners.hears ("object:state-changed:focused"));
    EXPECT_TRUE (listeners.hears ("window:deactivate"));
    EXPECT_EQ (listeners.size(), 1u);
}

TEST (AtSpiRules, ConnectingEmbeddingAndTextPieces)
{
    // One of the three reasons is enough to connect, and with none of them no connection is made.
    EXPECT_FALSE (shouldConnect (false, false, false));
    EXPECT_TRUE (shouldConnect (true, false, false));
    EXPECT_TRUE (shouldConnect (false, true, false));
    EXPECT_TRUE (shouldConnect (false, false, true));

    // The first name is compared with the other two: a match with either means there is nothing to
    // do, and a name that differs from them, as :1.9 does from :1.3, means embedding again. With
    // the first name empty there is nobody to embed with.
    EXPECT_TRUE (needsEmbed (":1.3", "", ""));
    EXPECT_FALSE (needsEmbed (":1.3", ":1.3", ""));
    EXPECT_FALSE (needsEmbed (":1.3", "", ":1.3"));
    EXPECT_TRUE (needsEmbed (":1.9", ":1.3", ""));
    EXPECT_FALSE (needsEmbed ("", "", ""));

    // Pieces are given as start and end, with the end not included. In "9:05:03" position 2 holds
    // the 0 of "05", so kind 0 gives that one character, 2 to 3, while kind 5 gives the whole
    // text, 0 to 7. Position 7 is just past the last character and gives an empty piece there; a
    // position before the start gives an empty one at 0.
    const juce::String time ("9:05:03");
    EXPECT_EQ (pieceAt (time, 2, 0), std::make_pair (2, 3));
    EXPECT_EQ (pieceAt (time, 2, 5), std::make_pair (0, 7));
    EXPECT_EQ (pieceAt (time, 7, 0), std::make_pair (7, 7));
    EXPECT_EQ (pieceAt (time, -4, 1), std::make_pair (0, 0));
}

TEST (AtSpiRules, StatesLandOnAtSpisBits)
{
    // The flags are set one by one, apart from the framework's own state, because the result has
    // to merge both sources: focusable, checked and checkable come from the state, the rest from
    // the fields.
    StateInputs inputs;
    inputs.state = juce::AccessibleState().withFocusable().withChecked().withCheckable();
    inputs.enabled = true;
    inputs.showing = true;
    inputs.visible = true;
    inputs.focused = true;
    inputs.active = true;
    inputs.readOnly = true;

    const auto words = stateWordsFor (inputs);
    // A state's number picks the word by division by 32 and the bit within it by the remainder:
    // number 40 would be bit 8 of word 1. Testing through the numbers rather than comparing whole
    // words lets a failure name the state that is wrong.
    const auto has = [&words] (int state) { return (words[(size_t) state / 32] & (1u << (state % 32))) != 0; };

    for (auto state : { active, enabled, sensitive, showing, visible, focusable, focused, checkable, checked, readOnly })
        EXPECT_TRUE (has (state)) << state;

    // None of these was asked for above, so a bit found here would mean that one state had landed
    // on another's place.
    for (auto state : { selected, expandable, resizable, collapsed })
        EXPECT_FALSE (has (state)) << state;

    EXPECT_EQ (roleFor (juce::AccessibilityRole::window), 23u); // frame
    EXPECT_EQ (roleFor (juce::AccessibilityRole::menuItem), 35u); // menu item
    EXPECT_EQ (roleFor (juce::AccessibilityRole::label), 29u);
}

//==============================================================================
namespace
{
    /** A stand-in for at-spi2-registryd on a bus of the test's own: it owns the
        registry's name, answers Socket.Embed and GetRegisteredEvents, announces
        listeners, and counts the event signals it hears from anyone.
    */
    struct StandInRegistry
    {
        // The initial pairs are bus name and event. They must be in place before the registry's
        // name is taken, since the bridge may ask for them as soon as it sees the name.
        explicit StandInRegistry (const juce::String& address, std::vector<std::pair<juce::String, juce::String>> initial = {})
            : listeners (std::move (initial))
        {
            // The message bus flag makes GIO say hello to the bus and so receive a unique name;
            // without it the connection could neither own a name nor take part in the bus's
            // routing.
            connection = g_dbus_connection_new_for_address_sync (address.toRawUTF8(),
                                                                 GDBusConnectionFlags (G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                                                                       | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                                 nullptr,
                                                                 nullptr,
                                                                 nullptr);
            // With this on, GIO would end the whole test process when the bus closed the
            // connection.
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
            // The parsed interfaces keep the order of the XML: index 0 is the Socket, index 1 the
            // Registry. The registrations below pick them by index, so swapping the two in the
            // text would put each on the wrong path.
            info = g_dbus_node_info_new_for_xml (xml, nullptr);

            static const GDBusInterfaceVTable table { onCall, nullptr, nullptr, {} };
            // Both objects share one call handler, told apart by method name, and both hand over a
            // bare this pointer. The struct must therefore stay where it is until the destructor
            // has unregistered them.
            socketId = g_dbus_connection_register_object (connection, "/org/a11y/atspi/accessible/root", info->interfaces[0], &table, this, nullptr, nullptr);
            registryId = g_dbus_connection_register_object (connection, "/org/a11y/atspi/registry", info->interfaces[1], &table, this, nullptr, nullptr);
            // No sender, member or path is given, so the match takes in each signal of this
            // interface from whoever sends it. The callback runs from the GLib main context, which
            // is why a test has to pump before it reads the events.
            eventsId = g_dbus_connection_signal_subscribe (connection, nullptr, "org.a11y.atspi.Event.Object", nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onEvent, this, nullptr);
            // The name is taken last. Its appearance is what tells the bridge that a registry is
            // there, and a call that came before the objects were registered would be answered
            // with an error.
            ownerId = g_bus_own_name_on_connection (connection, "org.a11y.atspi.Registry", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr);
        }

        ~StandInRegistry()
        {
            // The ids belong to this connection, so each is given back while it is still open.
            // Once the subscription and the two objects are gone, nothing holds the this pointer
            // any more.
            g_bus_unown_name (ownerId);
            g_dbus_connection_signal_unsubscribe (connection, eventsId);
            g_dbus_connection_unregister_object (connection, socketId);
            g_dbus_connection_unregister_object (connection, registryId);
            g_dbus_connection_close_sync (connection, nullptr, nullptr);
            g_object_unref (connection);
            g_dbus_node_info_unref (info);
        }

        static void onCall (GDBusConnection* c, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
        {
            auto& self = *static_cast<StandInRegistry*> (data);

            if (juce::String (method) == "Embed")
            {
                const gchar *name = nullptr, *path = nullptr;
                // The outer brackets are the argument list, the inner ones the single struct
                // argument. The ampersands borrow the strings from the parameters instead of
                // copying them, so they are put into a juce::String straight away.
                g_variant_get (parameters, "((&s&o))", &name, &path);
                self.embeds.push_back (juce::String (name) + " " + path);
                // The answer names this connection and its root object, the caller's new parent in
                // the tree. The unique name is used, not the well-known one.
                g_dbus_method_invocation_return_value (invocation, g_variant_new ("((so))", g_dbus_connection_get_unique_name (c), "/org/a11y/atspi/accessible/root"));
            }
            else if (juce::String (method) == "GetRegisteredEvents")
            {
                GVariantBuilder builder;
                g_variant_builder_init (&builder, G_VARIANT_TYPE ("a(ss)"));

                for (const auto& [name, event] : self.listeners)
                    g_variant_builder_add (&builder, "(ss)", name.toRawUTF8(), event.toRawUTF8());

                // Passing the builder for the array ends it and frees what it holds, so it needs
                // no clearing of its own. With no listeners the reply is an empty array, which is
                // still a valid answer.
                g_dbus_method_invocation_return_value (invocation, g_variant_new ("(a(ss))", &builder));
            }
            else
            {
                // Unembed ends up here. It returns no values, and a null result is sent as an
                // empty reply, so the caller is not left waiting.
                g_dbus_method_invocation_return_value (invocation, nullptr);
            }
        }

        static void onEvent (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member, GVariant*, gpointer data)
        {
            // The member name alone is kept, so a child added and a child removed both read
            // "ChildrenChanged" and can be told apart by count only.
            static_cast<StandInRegistry*> (data)->events.add (member);
        }

        // As at-spi2-registryd 2.46 announces them: (bus name, event, properties).
        void announce (const char* signal, const char* busName, const char* event)
        {
            // This sends the signal and leaves the stored listeners as they were, so a later
            // GetRegisteredEvents would still give the initial list. The properties are an empty
            // string array, there to make up the expected signature.
            g_dbus_connection_emit_signal (connection, nullptr, "/org/a11y/atspi/registry", "org.a11y.atspi.Registry", signal, g_variant_new ("(ss@as)", busName, event, g_variant_new_strv (nullptr, 0)), nullptr);
            // Emitting only queues the message. The flush waits until it is written out, not until
            // the bridge has read it, so callers still pump until the listener count changes.
            g_dbus_connection_flush_sync (connection, nullptr, nullptr);
        }

        GDBusConnection* connection = nullptr;
        GDBusNodeInfo* info = nullptr;
        guint socketId = 0, registryId = 0, eventsId = 0, ownerId = 0;
        std::vector<std::pair<juce::String, juce::String>> listeners;
        // One entry for each Embed call, as the caller's bus name, a blank and the path, in order
        // of arrival.
        std::vector<juce::String> embeds;
        juce::StringArray events;
    };

    // Names the bus to a bridge for as long as this object lives. It has to be made before the
    // bridge.
    struct ScopedBusAddress
    {
        explicit ScopedBusAddress (const juce::String& address) { ::setenv ("AT_SPI_BUS_ADDRESS", address.toRawUTF8(), 1); }
        ~ScopedBusAddress() { ::unsetenv ("AT_SPI_BUS_ADDRESS"); }
    };

    // A top-level window as a popup menu is one: the application gains a child.
    struct TopLevel final : public juce::Component
    {
        TopLevel()
        {
            setTitle ("probe");
            setBounds (10, 10, 50, 50);
            addToDesktop (juce::ComponentPeer::windowIsTemporary);
            setVisible (true);
        }

        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
        {
            return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::popupMenu);
        }
    };
} // namespace

//==============================================================================
TEST (AccessibilityBridge, EmbedsOncePerRegistryAndAgainWithANewOne)
{
    const test::PrivateSessionBus bus;
    ASSERT_TRUE (bus.isRunning());
    const ScopedBusAddress named (bus.getAddress());

    // The registry is there before the bridge, so the first embedding does not depend on seeing a
    // name appear later.
    auto registry = std::make_unique<StandInRegistry> (bus.getAddress());
    platform::AccessibilityBridge bridge;

    ASSERT_TRUE (test::pumpUntil ([&] { return bridge.isEmbedded(); })) << "embeds seen: " << registry->embeds.size();
    // Being embedded is true after the first call. The extra 300 ms give a second, unwanted call
    // time to show up before the count is taken.
    test::pumpMessages (300);
    ASSERT_EQ (registry->embeds.size(), 1u);
    EXPECT_EQ (registry->embeds[0], bridge.getBusName() + " /org/a11y/atspi/accessible/root");

    // The registry goes and another takes its name: the application is
    // embedded once with the new one.
    registry = nullptr;
    // The loss has to be noticed before the next registry is made. Otherwise the wait after it
    // could pass on the old embedding, still counted as valid.
    ASSERT_TRUE (test::pumpUntil ([&] { return ! bridge.isEmbedded(); }));
    registry = std::make_unique<StandInRegistry> (bus.getAddress());
    ASSERT_TRUE (test::pumpUntil ([&] { return bridge.isEmbedded(); })) << "embeds seen: " << registry->embeds.size();
    test::pumpMessages (300);
    EXPECT_EQ (registry->embeds.size(), 1u);
    EXPECT_EQ (bridge.getEmbedCount(), 2);
}

TEST (AccessibilityBridge, SendsEventsOnlyWhileAListenerAsksForThem)
{
    const test::PrivateSessionBus bus;
    ASSERT_TRUE (bus.isRunning());
    const ScopedBusAddress named (bus.getAddress());

    // One listener already registered when the bridge arrives, for another kind.
    StandInRegistry registry (bus.getAddress(), { { ":1.99", "Object:StateChanged:Focused" } });
    platform::AccessibilityBridge bridge;
    // Embedding and fetching the existing listeners are separate exchanges, so both are waited
    // for; a window opened between them would be judged by an incomplete list.
    ASSERT_TRUE (test::pumpUntil ([&] { return bridge.isEmbedded() && bridge.getListenerCount() == 1; }));

    // Opens a window for 200 ms and closes it, then waits for late signals. Clearing first keeps
    // events of an earlier round out of the answer.
    const auto childrenChangedAfterAWindow = [&] {
        registry.events.clear();
        {
            TopLevel window;
            test::pumpMessages (200);
        }
        test::pumpMessages (300);
        return registry.events.contains ("ChildrenChanged");
    };

    EXPECT_FALSE (childrenChangedAfterAWindow()) << "sent with nobody listening for it";

    registry.announce ("EventListenerRegistered", ":1.50", "Object:ChildrenChanged");
    // The announcement travels over the bus, so the window may be opened only once the bridge has
    // counted the new listener.
    ASSERT_TRUE (test::pumpUntil ([&] { return bridge.getListenerCount() == 2; }));
    EXPECT_TRUE (childrenChangedAfterAWindow()) << registry.events.joinIntoString (" ");
    // One window coming and going makes two signals, and the exact count also shows that no other
    // kind of event slipped through.
    EXPECT_EQ (registry.events.size(), 2) << registry.events.joinIntoString (" "); // add and remove

    // The listener's connection gone: the registry says so with no event.
    registry.announce ("EventListenerDeregistered", ":1.50", "");
    ASSERT_TRUE (test::pumpUntil ([&] { return bridge.getListenerCount() == 1; }));
    EXPECT_FALSE (childrenChangedAfterAWindow()) << registry.events.joinIntoString (" ");

    // A listener for everything of the object kind.
    registry.announce ("EventListenerRegistered", ":1.51", "Object:");
    ASSERT_TRUE (test::pumpUntil ([&] { return bridge.getListenerCount() == 2; }));
    EXPECT_TRUE (childrenChangedAfterAWindow());

    // A burst of new titles, each announced as the framework's components
    // announce one, is one name change.
    TopLevel window;
    // The window's own arrival is heard by the "Object:" listener too, so it is given time to pass
    // and then cleared away.
    test::pumpMessages (200);
    registry.events.clear();

    // No messages are pumped between the three, so they are all waiting when the loop next runs.
    // That is what lets them be joined into one.
    for (auto title : { "one", "two", "three" })
    {
        window.setTitle (title);
        window.getAccessibilityHandler()->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
    }

    test::pumpMessages (300);
    // Comparing the joined text checks the count as well: two name changes would read
    // "PropertyChange PropertyChange".
    EXPECT_EQ (registry.events.joinIntoString (" "), "PropertyChange");
}

TEST (AccessibilityBridge, ABusThatNeverAnswersHoldsNothingUp)
{
    // A socket that takes connections and says nothing: the bus of a daemon
    // that hangs. The bridge is made, the message loop runs, and the bridge
    // goes, all without an answer.
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto path = folder.getFile().getChildFile ("silent").getFullPathName();

    const auto listener = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE (listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The size given is that of the fixed array in the address, terminator included, so a longer
    // path would be cut short rather than written past its end.
    path.copyToUTF8 (address.sun_path, sizeof (address.sun_path));
    ASSERT_EQ (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    // Nothing here ever accepts. The kernel completes up to a backlog of connections by itself, so
    // a client gets through and then waits for a greeting that does not come.
    ASSERT_EQ (::listen (listener, 4), 0);

    {
        // The inner scope makes the bridge go while the socket is still open and silent, which is
        // the case under test: its destructor must not wait for the bus either.
        const ScopedBusAddress named ("unix:path=" + path);
        platform::AccessibilityBridge bridge;
        test::pumpMessages (300);
        EXPECT_FALSE (bridge.isEmbedded());
        // A unique name is handed out by the bus in its first reply, so without one there is none
        // to report.
        EXPECT_TRUE (bridge.getBusName().isEmpty());
    }

    // Gives anything the bridge left queued a chance to run after its end, with the socket still
    // open.
    test::pumpMessages (100);
    ::close (listener);
}
