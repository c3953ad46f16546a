/*
 * Calls the exported accessibility objects over a real D-Bus connection and compares what comes
 * back as text. A private session bus carries two connections: the objects are exported on one and
 * the other sends the calls, so arguments and replies pass through GDBus. The fixture shows a
 * window with a text inside it at fixed places, which the expected numbers rest on. One test runs
 * a table of odd calls against the same objects, so a later row also shows that they outlived the
 * earlier ones; the other destroys a component and calls its old path.
 */
#include "platform/accessibility/AtSpiObjects.h"
#include "support/AccessibleParts.h"
#include "support/MessagePump.h"
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <future>
#include <limits>

using namespace platform::atspi;
using test::Part;

// The objects on a bus, called by another connection as a reader (or any
// process on the accessibility bus) calls them: whatever it sends, the answer
// is a reply or an error, and no build ends.
namespace
{
    // Opens a new connection at each call, where g_bus_get_sync would hand out a shared one, so
    // server and client have different unique names. The message-bus flag makes GDBus say Hello,
    // without which the bus would give no unique name. Returns null on failure; otherwise the
    // caller owns the reference and gives it to closeAndUnref.
    GDBusConnection* connectTo (const juce::String& address)
    {
        auto* connection = g_dbus_connection_new_for_address_sync (address.toRawUTF8(),
                                                                   GDBusConnectionFlags (G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                                                                         | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                                   nullptr,
                                                                   nullptr,
                                                                   nullptr);

        // With exit-on-close set, GDBus would end the whole test process when the bus goes away.
        if (connection != nullptr)
            g_dbus_connection_set_exit_on_close (connection, FALSE);

        return connection;
    }

    // Takes null, as gtest runs TearDown even after an assertion in SetUp has failed, when a
    // connection may never have been made.
    void closeAndUnref (GDBusConnection* connection)
    {
        if (connection != nullptr)
        {
            // Closed explicitly, because an unref ends the connection only if it was the last
            // reference.
            g_dbus_connection_close_sync (connection, nullptr, nullptr);
            g_object_unref (connection);
        }
    }

    // The reply as text, or the error's D-Bus name.
    struct Outcome
    {
        // Just one of the two is filled: even a success without values prints as "()", so an empty
        // reply means an error and an empty error means a reply.
        juce::String reply, error;
    };

    class AtSpiObjectsOnABus : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A failed assertion leaves SetUp and gtest then skips the test body, so the tests use
            // both connections without checking them again.
            ASSERT_TRUE (bus.isRunning());
            server = connectTo (bus.getAddress());
            client = connectTo (bus.getAddress());
            ASSERT_NE (server, nullptr);
            ASSERT_NE (client, nullptr);

            // The bus hands out the unique name, so it can be read only once the server is
            // connected.
            nodes.setBusName (g_dbus_connection_get_unique_name (server));
            objects.exportOn (server);

            window.setBounds (100, 50, 300, 120);
            // Relative to the window: on the screen the text starts at (100 + 5, 50 + 10), which
            // is (105, 60).
            text.setBounds (5, 10, 100, 30);
            window.addAndMakeVisible (text);
            window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            window.setVisible (true);
            // A desktop window may reach its place only after some messages have been handled. The
            // expected extents are absolute numbers, so no test starts before the window reports
            // (100, 50).
            ASSERT_TRUE (test::pumpUntil ([this] { return window.getScreenPosition() == juce::Point<int> (100, 50); }));
        }

        void TearDown() override
        {
            // Withdrawn while the server connection is still open, since the next lines close it
            // and drop the reference.
            objects.withdrawFrom (server);
            closeAndUnref (client);
            closeAndUnref (server);
        }

        // Called from a thread of its own, as the objects answer on the
        // message thread, which pumps meanwhile.
        Outcome call (const juce::String& path, const char* interface, const char* method, GVariant* parameters)
        {
            // g_variant_new gives a floating reference, which the D-Bus call would consume.
            // Sinking it makes this function the owner until the unref at the end. Null stays null
            // and sends a call without arguments.
            auto* sunk = parameters != nullptr ? g_variant_ref_sink (parameters) : nullptr;
            const auto destination = juce::String (g_dbus_connection_get_unique_name (server));
            // The async policy is needed: a deferred task would never report ready to the poll
            // below, and would run in get() on this thread, blocking the one that has to answer.
            // The captured locals outlive the task because get() waits for it.
            auto answer = std::async (std::launch::async, [&] {
                GError* error = nullptr;
                // No reply type is given, so a reply of an unexpected type comes back to be
                // compared as text instead of turning into a local error.
                auto* reply = g_dbus_connection_call_sync (client, destination.toRawUTF8(), path.toRawUTF8(), interface, method, sunk, nullptr, G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, &error);
                Outcome outcome;

                if (reply != nullptr)
                {
                    // FALSE leaves out type annotations, so an unsigned 7 prints as 7 and not as
                    // "uint32 7". The expected replies are written in that form.
                    auto* printed = g_variant_print (reply, FALSE);
                    outcome.reply = juce::String::fromUTF8 (printed);
                    g_free (printed);
                    g_variant_unref (reply);
                }
                else
                {
                    // Null when the error has no D-Bus name, as with a call that timed out here.
                    // The "(local)" prefix keeps such a failure from being taken for an answer of
                    // the objects.
                    auto* name = g_dbus_error_get_remote_error (error);
                    outcome.error = name != nullptr ? juce::String (name) : "(local) " + juce::String::fromUTF8 (error->message);
                    g_free (name);
                    g_error_free (error);
                }

                return outcome;
            });

            // Polls without blocking, so that messages keep being handled. The limit is twice the
            // call's own, 10000 ms against 5000, so a call without an answer ends with its own
            // error first.
            test::pumpUntil ([&] { return answer.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }, 2 * callTimeoutMs);
            const auto outcome = answer.get();

            // Only after get(), as the other thread reads the parameters until then.
            if (sunk != nullptr)
                g_variant_unref (sunk);

            return outcome;
        }

        // Asks the same nodes that the exported objects were made with, so the path is one the
        // client can call.
        juce::String pathOf (juce::Component& c) { return nodes.pathFor (c.getAccessibilityHandler()); }

        static constexpr int callTimeoutMs = 5000;
        // Members are destroyed in reverse order, so the bus, declared first, outlives the rest,
        // and the nodes outlive the objects that were made with them.
        test::PrivateSessionBus bus;
        GDBusConnection *server = nullptr, *client = nullptr;
        AtSpiNodes nodes;
        AtSpiObjects objects { nodes };
        // The text is declared after its parent and so goes first, taking itself out of a window
        // that still exists.
        Part window { "window", Part::Kind::window }, text { "text", Part::Kind::text };
    };

    constexpr auto intMin = std::numeric_limits<gint32>::min();
    constexpr auto intMax = std::numeric_limits<gint32>::max();
    // The names as they travel on the bus. They are compared whole, so an error of another kind
    // fails the row even though the call was refused.
    constexpr auto invalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
    constexpr auto unknownObject = "org.freedesktop.DBus.Error.UnknownObject";
    constexpr auto unknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
} // namespace

//==============================================================================
TEST_F (AtSpiObjectsOnABus, HostileCallsAreAnsweredAndEndNothing)
{
    const auto windowPath = pathOf (window);
    const auto textPath = pathOf (text);
    const auto* component = interfaceName::component;
    const auto* textInterface = interfaceName::text;

    // Each row fills either reply or error, matching Outcome. The third number of a point is the
    // coordinate type: 0 for the screen, 1 for the window, 2 for the parent. The window starts at
    // x = 100, so the highest x in type 1 would be 2147483647 + 100 on the screen, beyond 32 bits.
    const struct
    {
        const char* what;
        juce::String path;
        const char* interface;
        const char* method;
        // Made once, when the table is built, and given up to call(), which drops it. A row can
        // therefore be sent only once.
        GVariant* parameters;
        // Offsets out of range are drawn in to the text: "9:05:03" has 7 characters, so a piece at
        // the highest offset is empty and runs from 7 to 7. The widest range in type 2 starts at
        // (5, 10), where SetUp put the text in its window.
        juce::String reply, error;
    } cases[] = {
        // Points at the ends of 32 bits, in each coordinate type: the sums
        // that took them to the screen overflowed.
        { "a point at the lowest y", windowPath, component, "GetAccessibleAtPoint", g_variant_new ("(iiu)", 0, intMin, 0u), "(('', '/org/a11y/atspi/null'),)", "" },
        { "a point at the lowest x", windowPath, component, "Contains", g_variant_new ("(iiu)", intMin, 0, 0u), "(false,)", "" },
        { "a point at the highest x of the window", windowPath, component, "GetAccessibleAtPoint", g_variant_new ("(iiu)", intMax, 0, 1u), "(('', '/org/a11y/atspi/null'),)", "" },
        { "a point at the lowest y of the parent", textPath, component, "Contains", g_variant_new ("(iiu)", intMax, intMin, 2u), "(false,)", "" },
        { "a text offset at the lowest x", textPath, textInterface, "GetOffsetAtPoint", g_variant_new ("(iiu)", intMin, 0, 0u), "(0,)", "" },
        { "a text offset at the highest y in the window", textPath, textInterface, "GetOffsetAtPoint", g_variant_new ("(iiu)", 0, intMax, 1u), "(0,)", "" },
        { "the character after the last offset there is", textPath, textInterface, "GetCharacterExtents", g_variant_new ("(iu)", intMax, 0u), "(0, 0, 0, 0)", "" },
        { "the character at the lowest offset", textPath, textInterface, "GetCharacterExtents", g_variant_new ("(iu)", intMin, 0u), "(0, 0, 0, 0)", "" },
        { "the widest range", textPath, textInterface, "GetRangeExtents", g_variant_new ("(iiu)", intMin, intMax, 2u), "(5, 10, 70, 30)", "" },
        { "a range the wrong way round", textPath, textInterface, "GetRangeExtents", g_variant_new ("(iiu)", 5, 2, 0u), "(0, 0, 0, 0)", "" },
        { "text from the lowest to the highest offset", textPath, textInterface, "GetText", g_variant_new ("(ii)", intMin, intMax), "('9:05:03',)", "" },
        { "a piece at the highest offset", textPath, textInterface, "GetTextAtOffset", g_variant_new ("(iu)", intMax, 1u), "('', 7, 7)", "" },

        // Coordinate types beyond AT-SPI's three.
        { "extents in coordinate type 3", windowPath, component, "GetExtents", g_variant_new ("(u)", 3u), "", invalidArgs },
        { "extents in coordinate type 2^32-1", windowPath, component, "GetExtents", g_variant_new ("(u)", 4294967295u), "", invalidArgs },
        { "a position in coordinate type 3", windowPath, component, "GetPosition", g_variant_new ("(u)", 3u), "", invalidArgs },
        { "a point in coordinate type 7", windowPath, component, "Contains", g_variant_new ("(iiu)", 0, 0, 7u), "", invalidArgs },
        { "a child at a point in coordinate type 3", windowPath, component, "GetAccessibleAtPoint", g_variant_new ("(iiu)", 0, 0, 3u), "", invalidArgs },
        { "a text offset in coordinate type 3", textPath, textInterface, "GetOffsetAtPoint", g_variant_new ("(iiu)", 0, 0, 3u), "", invalidArgs },
        { "character extents in coordinate type 99", textPath, textInterface, "GetCharacterExtents", g_variant_new ("(iu)", 0, 99u), "", invalidArgs },
        { "range extents in coordinate type 3", textPath, textInterface, "GetRangeExtents", g_variant_new ("(iiu)", 0, 1, 3u), "", invalidArgs },

        // Paths that name no live node.
        { "a live node's number with leading zeros", accessiblePrefix + juce::String ("/000") + textPath.fromLastOccurrenceOf ("/", false, false), interfaceName::accessible, "GetRole", nullptr, "", unknownObject },
        { "a number never given", accessiblePrefix + juce::String ("/99999"), interfaceName::accessible, "GetRole", nullptr, "", unknownObject },
        { "a number beyond 64 bits", accessiblePrefix + juce::String ("/123456789012345678901234567890"), interfaceName::accessible, "GetRole", nullptr, "", unknownObject },
        { "number 0", accessiblePrefix + juce::String ("/0"), interfaceName::accessible, "GetRole", nullptr, "", unknownObject },
        { "a number and more", accessiblePrefix + juce::String ("/1_0"), interfaceName::accessible, "GetRole", nullptr, "", unknownObject },
        // GDBus answers a path deeper than the subtree's nodes itself.
        { "a path below a node's", accessiblePrefix + juce::String ("/1/2"), interfaceName::accessible, "GetRole", nullptr, "", unknownMethod },
        { "not a number", accessiblePrefix + juce::String ("/x1"), component, "GetExtents", g_variant_new ("(u)", 0u), "", unknownObject },
        { "a made-up node's property", accessiblePrefix + juce::String ("/77"), "org.freedesktop.DBus.Properties", "Get", g_variant_new ("(ss)", interfaceName::accessible, "Name"), "", unknownObject },

        // Arguments of the wrong type or number, refused before any handler.
        { "a string for an index", windowPath, interfaceName::accessible, "GetChildAtIndex", g_variant_new ("(s)", "0"), "", invalidArgs },
        { "no coordinate type", windowPath, component, "GetExtents", nullptr, "", invalidArgs },
        { "a point of two numbers", windowPath, component, "Contains", g_variant_new ("(ii)", 1, 2), "", invalidArgs },
        { "a signed coordinate type", windowPath, component, "GetExtents", g_variant_new ("(i)", -1), "", invalidArgs },
        { "a text range of strings", textPath, textInterface, "GetText", g_variant_new ("(ss)", "0", "1"), "", invalidArgs },

        // Interfaces and methods a node does not offer.
        { "Component of the application", rootPath, component, "GetExtents", g_variant_new ("(u)", 0u), "", unknownMethod },
        { "Text of the window", windowPath, textInterface, "GetText", g_variant_new ("(ii)", 0, 1), "", unknownMethod },
        { "a method no interface has", windowPath, interfaceName::accessible, "Explode", nullptr, "", unknownMethod },
        { "the application's number as a string", rootPath, "org.freedesktop.DBus.Properties", "Set", g_variant_new ("(ssv)", interfaceName::application, "Id", g_variant_new_string ("7")), "", invalidArgs },
        { "the cache's items", cachePath, interfaceName::cache, "GetItems", nullptr, "([],)", "" },
    };

    // The checks in the loop do not stop it, so one run reports every row that differs, each under
    // its description.
    for (const auto& c : cases)
    {
        const auto outcome = call (c.path, c.interface, c.method, c.parameters);
        EXPECT_EQ (outcome.reply, c.reply) << c.what << " (error: " << outcome.error << ")";
        EXPECT_EQ (outcome.error, c.error) << c.what;
    }

    // Still answering, and the same as before.
    EXPECT_EQ (call (windowPath, component, "GetExtents", g_variant_new ("(u)", 0u)).reply, "((100, 50, 300, 120),)");
}

// A path held by a reader can outlive its component. It must then give an error on every route,
// and must not come to mean another component.
TEST_F (AtSpiObjectsOnABus, AStaleNodeIsUnknownAndItsNumberNeverComesBack)
{
    auto extra = std::make_unique<Part> ("extra", Part::Kind::button);
    extra->setBounds (150, 10, 40, 20);
    window.addAndMakeVisible (*extra);
    const auto path = pathOf (*extra);
    // Shows that the path works while the button lives; otherwise the errors below would prove
    // nothing.
    EXPECT_EQ (call (path, interfaceName::accessible, "GetRoleName", nullptr).reply, "('push button',)");

    // Forgotten before the button is destroyed, as the handler is reached through the button.
    nodes.forget (extra->getAccessibilityHandler());
    extra = nullptr;

    EXPECT_EQ (call (path, interfaceName::accessible, "GetRole", nullptr).error, unknownObject);
    EXPECT_EQ (call (path, interfaceName::action, "DoAction", g_variant_new ("(i)", 0)).error, unknownObject);

    // Properties are read and written through the standard Properties interface, not the node's
    // own, so both of its ways in are tried too.
    EXPECT_EQ (call (path, "org.freedesktop.DBus.Properties", "Get", g_variant_new ("(ss)", interfaceName::accessible, "Name")).error, unknownObject);
    EXPECT_EQ (call (path, "org.freedesktop.DBus.Properties", "Set", g_variant_new ("(ssv)", interfaceName::value, "CurrentValue", g_variant_new_double (1.0))).error, unknownObject);
    // The test first asks for the text's path here, after the button's number was given up. A
    // number handed out again would show as the same path.
    EXPECT_NE (pathOf (text), path);
}
