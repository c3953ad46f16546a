/*
 * Checks, case by case, when a session bus counts as named: by a non-empty address, or else by a
 * socket called "bus" in an absolute runtime folder.
 */
#include "platform/bus/SessionBus.h"
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>
#include <unistd.h>

using platform::SessionBus;

//==============================================================================
TEST (SessionBus, IsUsedOnlyWhereTheEnvironmentNamesOne)
{
    const juce::TemporaryFile folder;
    const auto dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());
    const auto empty = dir.getFullPathName();

    const auto withSocket = dir.getChildFile ("run");
    ASSERT_TRUE (withSocket.createDirectory());
    {
        // A real bus socket is a socket; a plain file of that name is not one.
        const test::PrivateSessionBus bus;
        ASSERT_TRUE (bus.isRunning());
        const auto socketPath = bus.getAddress().fromFirstOccurrenceOf ("unix:path=", false, false);
        // The link makes run/bus lead to the live socket, so the check has to follow links. The
        // bus object stays in scope until the cases have run.
        ASSERT_EQ (::symlink (socketPath.toRawUTF8(), withSocket.getChildFile ("bus").getFullPathName().toRawUTF8()), 0);

        const auto withFile = dir.getChildFile ("file");
        ASSERT_TRUE (withFile.createDirectory());
        ASSERT_TRUE (withFile.getChildFile ("bus").replaceWithText ("not a socket"));

        struct Case
        {
            const char* address;
            juce::String runtimeDirectory;
            bool named;
        };

        // A given address is enough by itself, even though nothing need exist at that path. An
        // empty address counts as unset, and the folder then decides.
        const Case cases[] = {
            { "unix:path=/somewhere/bus", {}, true },
            { "", withSocket.getFullPathName(), true },
            { nullptr, withSocket.getFullPathName(), true },
            { nullptr, {}, false },
            { "", empty, false },
            { nullptr, withFile.getFullPathName(), false },
            { nullptr, "run", false }, // relative: not a runtime folder
        };

        // An empty folder in the table stands for an unset variable and is passed as null.
        for (const auto& c : cases)
            EXPECT_EQ (SessionBus::isNamed (c.address, c.runtimeDirectory.isEmpty() ? nullptr : c.runtimeDirectory.toRawUTF8()), c.named)
                << (c.address != nullptr ? c.address : "(unset)") << " " << c.runtimeDirectory;
    }
}
