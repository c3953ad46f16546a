#include "platform/accessibility/AccessibilityBridge.h"
#include "support/MessagePump.h"
#include "support/PrivateSessionBus.h"
#include "support/StandInRegistry.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

//==============================================================================
namespace
{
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

    auto registry = std::make_unique<test::StandInRegistry> (bus.getAddress());
    platform::AccessibilityBridge bridge;

    ASSERT_TRUE (test::pumpUntil ([&] { return bridge.isEmbedded(); })) << "embeds seen: " << registry->embeds.size();
    test::pumpMessages (300);
    ASSERT_EQ (registry->embeds.size(), 1u);
    EXPECT_EQ (registry->embeds[0], bridge.getBusName() + " /org/a11y/atspi/accessible/root");

    // The registry goes and another takes its name: the application is
    // embedded once with the new one.
    registry = nullptr;
    ASSERT_TRUE (test::pumpUntil ([&] { return ! bridge.isEmbedded(); }));
    registry = std::make_unique<test::StandInRegistry> (bus.getAddress());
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
    test::StandInRegistry registry (bus.getAddress(), { { ":1.99", "Object:StateChanged:Focused" } });
    platform::AccessibilityBridge bridge;
    ASSERT_TRUE (test::pumpUntil ([&] { return bridge.isEmbedded() && bridge.getListenerCount() == 1; }));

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
    ASSERT_TRUE (test::pumpUntil ([&] { return bridge.getListenerCount() == 2; }));
    EXPECT_TRUE (childrenChangedAfterAWindow()) << registry.events.joinIntoString (" ");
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
    test::pumpMessages (200);
    registry.events.clear();

    for (auto title : { "one", "two", "three" })
    {
        window.setTitle (title);
        window.getAccessibilityHandler()->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
    }

    test::pumpMessages (300);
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
    path.copyToUTF8 (address.sun_path, sizeof (address.sun_path));
    ASSERT_EQ (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    ASSERT_EQ (::listen (listener, 4), 0);

    {
        const ScopedBusAddress named ("unix:path=" + path);
        platform::AccessibilityBridge bridge;
        test::pumpMessages (300);
        EXPECT_FALSE (bridge.isEmbedded());
        EXPECT_TRUE (bridge.getBusName().isEmpty());
    }

    test::pumpMessages (100);
    ::close (listener);
}

//==============================================================================
namespace
{
    // A window of the application's own (not a popup), focused on the
    // tests' display; it takes the keyboard focus as the framework's
    // top-level windows do.
    struct Frame final : public juce::Component
    {
        Frame()
        {
            setTitle ("frame");
            setWantsKeyboardFocus (true);
            setBounds (40, 40, 120, 60);
            addToDesktop (0);
            setVisible (true);
            toFront (true);
        }

        bool focused() const { return getPeer() != nullptr && getPeer()->isFocused(); }

        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
        {
            return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::window);
        }
    };

    // Every signal the bridge sends, as "Member:detail".
    struct Heard
    {
        explicit Heard (GDBusConnection* c)
            : connection (c)
        {
            id = g_dbus_connection_signal_subscribe (connection, nullptr, nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr);
        }

        ~Heard() { g_dbus_connection_signal_unsubscribe (connection, id); }

        static void onSignal (GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* member, GVariant* parameters, gpointer data)
        {
            if (! juce::String (interface).startsWith ("org.a11y.atspi.Event.") || ! g_variant_is_of_type (parameters, G_VARIANT_TYPE ("(siiva{sv})")))
                return;

            const gchar* detail = nullptr;
            gint32 detail1 = 0;
            g_variant_get_child (parameters, 0, "&s", &detail);
            g_variant_get_child (parameters, 1, "i", &detail1);
            static_cast<Heard*> (data)->signals.add (juce::String (member) + ":" + detail + ":" + juce::String (detail1));
        }

        GDBusConnection* connection;
        guint id = 0;
        juce::StringArray signals;
    };
} // namespace

TEST (AccessibilityBridge, TheActiveWindowIsAnnouncedWhetherItCameBeforeOrAfterTheEmbed)
{
    const test::PrivateSessionBus bus;
    ASSERT_TRUE (bus.isRunning());
    const ScopedBusAddress named (bus.getAddress());
    test::StandInRegistry registry (bus.getAddress(), { { ":1.99", "Window:" }, { ":1.99", "Object:StateChanged:" } });
    Heard heard (registry.connection);

    // A clock started under a reader: its window is active before the bridge
    // is on the bus, when nobody could hear it.
    {
        Frame frame;
        ASSERT_TRUE (test::pumpUntil ([&] { return frame.focused(); })) << "the window never took the focus";
        platform::AccessibilityBridge bridge;
        ASSERT_TRUE (test::pumpUntil ([&] { return heard.signals.contains ("Activate::0") && heard.signals.contains ("StateChanged:focused:1"); }))
            << heard.signals.joinIntoString (" ");
        EXPECT_TRUE (heard.signals.contains ("StateChanged:active:1")) << heard.signals.joinIntoString (" ");
    }

    test::pumpMessages (200);
    heard.signals.clear();

    // The bridge on the bus first, the window after.
    platform::AccessibilityBridge bridge;
    ASSERT_TRUE (test::pumpUntil ([&] { return bridge.isEmbedded() && bridge.getListenerCount() == 2; }));
    Frame frame;
    ASSERT_TRUE (test::pumpUntil ([&] { return heard.signals.contains ("Activate::0") && heard.signals.contains ("StateChanged:focused:1"); }))
        << heard.signals.joinIntoString (" ");
    EXPECT_EQ (heard.signals.joinIntoString (" ").indexOf ("Activate"), heard.signals.joinIntoString (" ").lastIndexOf ("Activate")) << "announced more than once";
}
