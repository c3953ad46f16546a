#include "platform/bus/GLibLoop.h"
#include "support/MessagePump.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace
{
    gboolean setFlag (gpointer flag)
    {
        *static_cast<bool*> (flag) = true;
        return G_SOURCE_REMOVE;
    }
} // namespace

// Work the message thread hands to GLib itself (libdbusmenu's queued layout
// signal is such an idle) wakes nothing in GLib: with no other traffic, and no
// bus thread whose replies would wake the loop anyway, only the kick and the
// timer for GLib's next timeout get it run.
TEST (GLibLoop, RunsWhatTheMessageThreadHandsToGLibWithNoOtherTraffic)
{
    const juce::SharedResourcePointer<platform::GLibLoop> loop;
    ASSERT_TRUE (loop->isRunning());

    bool idleRan = false;
    g_idle_add (&setFlag, &idleRan);
    loop->kick();
    EXPECT_TRUE (test::pumpUntil ([&] { return idleRan; }, 5000)) << "an idle added on the message thread, then kicked";

    bool timeoutRan = false;
    g_timeout_add (50, &setFlag, &timeoutRan);
    loop->kick();
    EXPECT_TRUE (test::pumpUntil ([&] { return timeoutRan; }, 5000)) << "a 50 ms timeout, kicked";
}

TEST (GLibLoop, RunsTheContextInPlaceUntilDoneOrTheDeadline)
{
    const juce::SharedResourcePointer<platform::GLibLoop> loop;

    bool timeoutRan = false;
    g_timeout_add (20, &setFlag, &timeoutRan);
    EXPECT_TRUE (loop->runUntil ([&] { return timeoutRan; }, juce::Time::getMillisecondCounter() + 5000));

    // Nothing to wait for: it gives up at its deadline, saying so.
    EXPECT_FALSE (loop->runUntil ([] { return false; }, juce::Time::getMillisecondCounter() + 50));

    // And the loop still runs from the message loop afterwards.
    bool idleRan = false;
    g_idle_add (&setFlag, &idleRan);
    loop->kick();
    EXPECT_TRUE (test::pumpUntil ([&] { return idleRan; }, 5000));
}
