#include "platform/accessibility/KeyForwarding.h"

#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "support/PrivateSessionBus.h"
#include "support/StandInKeyController.h"

using platform::atspi::DeviceEvent;
using platform::atspi::deviceEventFor;
using platform::atspi::KeyForwarding;

//==============================================================================
TEST (DeviceEvent, FilledAsGtkFillsIt)
{
    // Bits of the X key state. xkbGroupBits is the lower of the two bits, 13 and 14, in which X
    // keeps the layout group.
    constexpr juce::uint32 shift = 1, control = 4, mod2 = 16, button1 = 256, xkbGroupBits = 0x2000;

    const struct
    {
        const char* what;
        bool pressed;
        juce::uint32 keysym, state;
        const char *text, *name;
        juce::uint32 type;
        // The low 16 bits of state: 0x2000 | 0x10000 must come out as 0x2000, so the layout group
        // stays and the bit above it goes.
        juce::int32 modifiers;
        const char* eventString;
        // Also true where eventString is a key's name, as for Insert. False for Ctrl+Q, whose
        // control character is passed on as it is, and for a key with neither text nor name.
        bool isText;
    } cases[] = {
        { "a letter", true, 0x61, 0, "a", "a", 0, 0, "a", true },
        { "its release", false, 0x61, 0, "a", "a", 1, 0, "a", true },
        { "a capital", true, 0x41, shift, "A", "A", 0, shift, "A", true },
        { "KP_Enter (types a return)", true, 0xff8d, 0, "\r", "KP_Enter", 0, 0, "KP_Enter", true },
        { "Insert (types nothing)", true, 0xff63, 0, "", "Insert", 0, 0, "Insert", true },
        { "a space (not visible)", true, 0x20, 0, " ", "space", 0, 0, "space", true },
        { "Ctrl+Q (its control character)", true, 0x71, control, "\x11", "q", 0, control, "\x11", false },
        { "a key with no name", true, 0, 0, "", "", 0, 0, "", false },
        { "Num Lock and a button held", true, 0xff95, mod2 | button1, "", "KP_Home", 0, mod2 | button1, "KP_Home", true },
        { "the layout group above the modifiers", true, 0x61, xkbGroupBits | 0x10000, "a", "a", 0, xkbGroupBits, "a", true },
    };

    for (const auto& c : cases)
    {
        const auto e = deviceEventFor (c.pressed, c.keysym, 38, c.state, 4242, c.text, c.name);
        EXPECT_EQ (e.type, c.type) << c.what;
        EXPECT_EQ (e.id, (juce::int32) c.keysym) << c.what;
        EXPECT_EQ (e.hwCode, 38) << c.what;
        EXPECT_EQ (e.modifiers, c.modifiers) << c.what;
        EXPECT_EQ (e.timestamp, 4242) << c.what;
        EXPECT_EQ (e.eventString, juce::String (c.eventString)) << c.what;
        EXPECT_EQ (e.isText, c.isText) << c.what;
    }
}

//==============================================================================
namespace
{
    // A key's answer, and how long it took.
    struct Decision
    {
        // The returned function writes through this, so the Decision must stay where it is until
        // the answer has come. The clock starts here, before forward itself runs, so took includes
        // the sending.
        std::function<void (bool)> callback()
        {
            start = juce::Time::getMillisecondCounterHiRes();
            return [this] (bool consumed) {
                ++count;
                kept = consumed;
                took = juce::Time::getMillisecondCounterHiRes() - start;
            };
        }

        // A count and not a flag, so that a second answer to the same key would show.
        int count = 0;
        bool kept = false;
        double start = 0.0, took = 0.0;
    };

    DeviceEvent keyA()
    {
        return deviceEventFor (true, 0x61, 38, 0, 77, "a", "a");
    }
} // namespace

//==============================================================================
// A private bus with a stand-in registry whose controller lists one keystroke
// listener, and the forwarding on a connection of its own.
class KeyForwardingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (bus.isRunning());
        // A connection of its own, not GLib's shared one. The message bus flag makes GDBus greet
        // the bus and get a unique name, without which calls through the bus would not work.
        connection = g_dbus_connection_new_for_address_sync (bus.getAddress().toRawUTF8(),
                                                             GDBusConnectionFlags (G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                                                                   | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                             nullptr,
                                                             nullptr,
                                                             nullptr);
        ASSERT_NE (connection, nullptr);
        // With exit-on-close set, GLib would end the whole test run when the private bus goes
        // away.
        g_dbus_connection_set_exit_on_close (connection, FALSE);
        registry = std::make_unique<test::StandInRegistry> (bus.getAddress());
        controller = std::make_unique<test::StandInKeyController> (*registry, std::vector<juce::String> { ":1.40" });
        ASSERT_TRUE (registryOwned());
        // boundMs is virtual and is called here, not in a constructor, so a derived fixture's
        // bound is the one used.
        keys = std::make_unique<KeyForwarding> (boundMs());
        keys->connected (connection);
    }

    void TearDown() override
    {
        // The forwarding goes while its connection is still open, and the controller before the
        // registry it was built on. This also runs after a failed assertion in SetUp, so the
        // connection may still be null.
        keys = nullptr;
        controller = nullptr;
        registry = nullptr;

        if (connection != nullptr)
        {
            g_dbus_connection_close_sync (connection, nullptr, nullptr);
            g_object_unref (connection);
        }
    }

    // The registry's name owned: what is asked of it reaches it.
    bool registryOwned()
    {
        return test::pumpUntil ([&] {
            auto* reply = g_dbus_connection_call_sync (connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner", g_variant_new ("(s)", "org.a11y.atspi.Registry"), G_VARIANT_TYPE ("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            gboolean owned = FALSE;

            // A failed call gives null, counts as not owned and is simply asked again in the next
            // round.
            if (reply != nullptr)
            {
                g_variant_get (reply, "(b)", &owned);
                g_variant_unref (reply);
            }

            return owned != FALSE;
        });
    }

    // Embedded: the listener the controller lists is read.
    bool listening()
    {
        // This only starts the reading of the list; wantsKeys turns true once the answer has been
        // delivered by the message loop.
        keys->embedded();
        return test::pumpUntil ([&] { return keys->wantsKeys(); });
    }

    test::PrivateSessionBus bus;
    GDBusConnection* connection = nullptr;
    std::unique_ptr<test::StandInRegistry> registry;
    std::unique_ptr<test::StandInKeyController> controller;
    std::unique_ptr<KeyForwarding> keys;

    // A bound no busy machine reaches, but where the bound is what is tested.
    virtual int boundMs() const { return 60000; }
};

class SilentRegistryTest : public KeyForwardingTest
{
protected:
    // The real bound in place of a minute, so that an answer withheld runs out within the test.
    int boundMs() const override { return KeyForwarding::answerBoundMs; }
};

TEST_F (KeyForwardingTest, TellsTheRegistryOnlyWhileAListenerIsRegistered)
{
    EXPECT_FALSE (keys->wantsKeys());

    // Nobody listens: answered at once, nothing sent.
    {
        Decision nobody;
        keys->forward (keyA(), nobody.callback());
        // Nothing was pumped, so the callback must have run inside forward.
        EXPECT_EQ (nobody.count, 1);
        EXPECT_FALSE (nobody.kept);
    }

    ASSERT_TRUE (listening());

    controller->consume = true;
    Decision consumed;
    keys->forward (keyA(), consumed.callback());
    ASSERT_TRUE (test::pumpUntil ([&] { return consumed.count == 1; }));
    EXPECT_TRUE (consumed.kept);
    ASSERT_EQ (controller->keys.size(), 1u);
    // The outer tuple is the argument list, the inner one the event from keyA: type 0 for a press,
    // keysym 97 (0x61), hardware code 38, no modifiers, time 77, the text and isText.
    EXPECT_EQ (controller->keys[0], "((uint32 0, 97, 38, 0, 77, 'a', true),)");

    // A reader registered twice (as Orca does, once per modifier mask) is
    // gone after both are deregistered.
    controller->announce ("KeystrokeListenerRegistered", ":1.40");
    // The :1.40 read from the list plus the same name announced again: duplicates are counted, not
    // merged.
    ASSERT_TRUE (test::pumpUntil ([&] { return keys->getListenerCount() == 2; }));
    controller->announce ("KeystrokeListenerDeregistered", ":1.40");
    controller->announce ("KeystrokeListenerDeregistered", ":1.40");
    ASSERT_TRUE (test::pumpUntil ([&] { return ! keys->wantsKeys(); }));

    // A registration of another shape (a registry of another version, or
    // nonsense) is no listener.
    g_dbus_connection_emit_signal (registry->connection, nullptr, test::StandInKeyController::path, "org.a11y.atspi.DeviceEventListener", "KeystrokeListenerRegistered", g_variant_new ("(s)", ":1.42"), nullptr);
    // Emitting only queues the signal; the flush sends it before the wait begins. As nothing is
    // expected to change, there is no condition to pump for, only a fixed time.
    g_dbus_connection_flush_sync (registry->connection, nullptr, nullptr);
    test::pumpMessages (200);
    EXPECT_FALSE (keys->wantsKeys());

    controller->announce ("KeystrokeListenerRegistered", ":1.41");
    ASSERT_TRUE (test::pumpUntil ([&] { return keys->wantsKeys(); }));

    keys->closing();
    EXPECT_FALSE (keys->wantsKeys());
}

TEST_F (SilentRegistryTest, HoldsNoKeyPastTheBoundAndStillHearsThem)
{
    ASSERT_TRUE (listening());

    controller->silent = true;
    Decision first;
    keys->forward (keyA(), first.callback());
    ASSERT_TRUE (test::pumpUntil ([&] { return first.count == 1; }, 5000));
    EXPECT_FALSE (first.kept);
    // A tenth is left for timer and clock granularity; an answer much earlier would not have come
    // from the bound.
    EXPECT_GE (first.took, KeyForwarding::answerBoundMs * 0.9);
    // Generous: a wait of seconds is the fault, not a busy machine.
    EXPECT_LT (first.took, KeyForwarding::answerBoundMs * 5) << "took " << first.took << " ms";

    // Each key is still told, so that a slow reader hears it late rather
    // than never; none is held longer than the bound.
    for (int i = 0; i < 3; ++i)
    {
        Decision next;
        keys->forward (keyA(), next.callback());
        ASSERT_TRUE (test::pumpUntil ([&] { return next.count == 1; }, 5000));
        EXPECT_LT (next.took, KeyForwarding::answerBoundMs * 5) << "took " << next.took << " ms";
    }

    // The first key and the three of the loop. The controller notes keys even while it withholds
    // its answers.
    EXPECT_TRUE (test::pumpUntil ([&] { return controller->keys.size() == 4; })) << controller->keys.size();
}
