#include "platform/accessibility/RegistryLink.h"
#include "support/MessagePump.h"
#include "support/PrivateSessionBus.h"
#include "support/StandInRegistry.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

using platform::atspi::RegistryLink;

namespace
{
    // What the link tells, in the order it tells it.
    struct Told final : public RegistryLink::Listener
    {
        void connected (GDBusConnection*) override { said.add ("connected"); }
        void closing (GDBusConnection*) override { said.add ("closing"); }

        void embedded (const juce::String& name, const juce::String& path) override
        {
            said.add ("embedded");
            // Name and path are joined so that one comparison covers both.
            desktop = name + " " + path;
        }

        juce::StringArray said;
        juce::String desktop;
    };
} // namespace

//==============================================================================
TEST (RegistryLink, EmbedsFollowsTheListenersAndUnembedsAsItLeaves)
{
    const test::PrivateSessionBus bus;
    ASSERT_TRUE (bus.isRunning());

    // Registered with capitals but asked for in lower case below, so the match must ignore case.
    test::StandInRegistry registry (bus.getAddress(), { { ":1.99", "Window:Activate" } });
    Told told;
    RegistryLink link (told);
    link.connect (bus.getAddress());

    ASSERT_TRUE (test::pumpUntil ([&] { return link.isEmbedded() && link.getListeners().size() == 1; }))
        << "told: " << told.said.joinIntoString (" ");
    EXPECT_EQ (told.said.joinIntoString (" "), "connected embedded");
    EXPECT_EQ (told.desktop, juce::String (g_dbus_connection_get_unique_name (registry.connection)) + " /org/a11y/atspi/accessible/root");
    ASSERT_EQ (registry.embeds.size(), 1u);
    EXPECT_EQ (registry.embeds[0], link.getUniqueName() + " /org/a11y/atspi/accessible/root");

    EXPECT_TRUE (link.isHeard ("window:activate"));
    EXPECT_FALSE (link.isHeard ("object:children-changed:add"));

    // "Object:" names no particular event and so covers the whole class, including
    // object:children-changed:add.
    registry.announce ("EventListenerRegistered", ":1.50", "Object:");
    ASSERT_TRUE (test::pumpUntil ([&] { return link.getListeners().size() == 2; }));
    EXPECT_TRUE (link.isHeard ("object:children-changed:add"));

    link.leave();
    // The listener hears "closing" before leave() returns, with no pumping in between; the
    // registry receives the Unembed only later.
    EXPECT_EQ (told.said.joinIntoString (" "), "connected embedded closing");
    EXPECT_FALSE (link.isEmbedded());
    EXPECT_FALSE (link.isHeard ("window:activate"));
    EXPECT_TRUE (link.getUniqueName().isEmpty());
    EXPECT_TRUE (test::pumpUntil ([&] { return registry.unembeds == 1; })) << "unembeds: " << registry.unembeds;
}

TEST (RegistryLink, LeftWhileConnectingItNeverArrives)
{
    const test::PrivateSessionBus bus;
    ASSERT_TRUE (bus.isRunning());

    test::StandInRegistry registry (bus.getAddress());
    Told told;
    RegistryLink link (told);

    // Switched on and off again before the connection is made, then on again:
    // one connection, one Embed.
    link.connect (bus.getAddress());
    link.leave();
    EXPECT_FALSE (link.isConnecting());
    // Long enough for an abandoned connection attempt to show itself, if it were still to finish.
    test::pumpMessages (300);
    EXPECT_TRUE (told.said.isEmpty()) << told.said.joinIntoString (" ");
    EXPECT_TRUE (registry.embeds.empty());

    link.connect (bus.getAddress());
    ASSERT_TRUE (test::pumpUntil ([&] { return link.isEmbedded(); }));
    // Waits on after the embedding, so that a second Embed left from the first attempt would be
    // counted.
    test::pumpMessages (300);
    EXPECT_EQ (told.said.joinIntoString (" "), "connected embedded");
    EXPECT_EQ (registry.embeds.size(), 1u);
}
