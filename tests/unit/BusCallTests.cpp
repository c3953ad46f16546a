#include "platform/bus/BusCall.h"
#include "platform/bus/SessionBus.h"
#include "support/MessagePump.h"
#include "support/PrivateSessionBus.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace
{
    struct Asker final
    {
        void heard (GVariant* reply)
        {
            ++answers;
            replied = reply != nullptr;

            if (reply != nullptr && g_variant_is_of_type (reply, G_VARIANT_TYPE ("(s)")))
            {
                const gchar* string = nullptr;
                g_variant_get (reply, "(&s)", &string);
                text = string;
            }
        }

        int answers = 0;
        bool replied = false;
        juce::String text;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Asker)
    };
} // namespace

// Each call is answered once, on the message thread: with the reply, or with
// nothing where the destination is not there (it is never started for the
// call) or the call was cancelled; and never after its owner has gone.
TEST (BusCall, EachCallIsAnsweredOnceAndNeverAfterItsOwnerHasGone)
{
    const test::PrivateSessionBus bus;
    ASSERT_TRUE (bus.isRunning());
    const platform::SessionBus session ({});
    ASSERT_TRUE (test::pumpUntil ([&] { return session.hasAnswered(); }));
    auto* connection = session.getConnection();
    ASSERT_NE (connection, nullptr);

    using platform::bus::answerTo;
    using platform::bus::call;

    {
        Asker asker;
        call (connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr, "(s)", nullptr, answerTo (asker, &Asker::heard));
        ASSERT_TRUE (test::pumpUntil ([&] { return asker.answers > 0; }));
        EXPECT_TRUE (asker.replied);
        EXPECT_EQ (asker.text.length(), 32) << "the bus's id";
    }

    {
        // A name nobody owns, that the bus could start by activation.
        Asker asker;
        call (connection, "com.canonical.AppMenu.Registrar", "/com/canonical/AppMenu/Registrar", "com.canonical.AppMenu.Registrar", "RegisterWindow", g_variant_new ("(uo)", 1u, "/MenuBar"), nullptr, nullptr, answerTo (asker, &Asker::heard));
        ASSERT_TRUE (test::pumpUntil ([&] { return asker.answers > 0; }));
        EXPECT_FALSE (asker.replied);
    }

    {
        Asker asker;
        auto* cancellable = g_cancellable_new();
        call (connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr, "(s)", cancellable, answerTo (asker, &Asker::heard));
        platform::bus::cancelAndRelease (cancellable);
        EXPECT_EQ (cancellable, nullptr);
        ASSERT_TRUE (test::pumpUntil ([&] { return asker.answers > 0; }));
        EXPECT_FALSE (asker.replied);
        test::pumpMessages (100);
        EXPECT_EQ (asker.answers, 1);
        platform::bus::cancelAndRelease (cancellable); // none left: nothing
    }

    {
        // The owner goes with its call on the way; a lambda carries what the
        // owner needs beside the reply.
        int heard = 0;
        auto asker = std::make_unique<Asker>();
        call (connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr, "(s)", nullptr, answerTo (*asker, [&heard] (Asker&, GVariant*) { ++heard; }));
        asker = nullptr;

        Asker after;
        call (connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr, "(s)", nullptr, answerTo (after, &Asker::heard));
        ASSERT_TRUE (test::pumpUntil ([&] { return after.answers > 0; })) << "the bus answers in order";
        EXPECT_EQ (heard, 0);
    }
}
