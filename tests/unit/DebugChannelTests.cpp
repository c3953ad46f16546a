/*
 * Checks how a setting picks debug channels, first as a plain parse of the text, then through the
 * environment and the real streams. The second test pairs a scoped setting with a scoped capture
 * of std::cerr, so each block starts from a known state and leaves none of it behind. Both helpers
 * change state of the whole process, so they must not overlap with another of their kind.
 */
#include "platform/debug/DebugChannel.h"
#include "support/CapturedOutput.h"

#include <gtest/gtest.h>
#include <iostream>
#include <sstream>

using platform::debug::Channel;

namespace
{
    // What is written to std::cerr while it lives.
    struct CapturedErrors final
    {
        CapturedErrors() { previous = std::cerr.rdbuf (buffer.rdbuf()); }
        // Runs before the buffer is destroyed, so std::cerr never points at a dead one.
        ~CapturedErrors() { std::cerr.rdbuf (previous); }

        std::string text() const { return buffer.str(); }

        std::ostringstream buffer;
        std::streambuf* previous = nullptr;
    };

    // TALVORIN_DEBUG set for one scope, as the user's environment would have it.
    struct DebugSetting final
    {
        explicit DebugSetting (const char* value)
        {
            // Null removes the variable, so a value inherited from the shell can't reach the test;
            // an empty string would still leave it set.
            if (value != nullptr)
                ::setenv ("TALVORIN_DEBUG", value, 1);
            else
                ::unsetenv ("TALVORIN_DEBUG");
        }

        ~DebugSetting() { ::unsetenv ("TALVORIN_DEBUG"); }
    };
} // namespace

TEST (DebugChannel, ASettingNamesChannelsByName)
{
    // Names match whole and in either case, split at commas, spaces or both: "busy" does not turn
    // on bus, and "1" turns on nothing.
    const struct
    {
        const char* setting;
        Channel channel;
        bool on;
    } cases[] = {
        { nullptr, Channel::bus, false },
        { "", Channel::bus, false },
        { "bus", Channel::bus, true },
        { "bus", Channel::menus, false },
        { "menus,bus", Channel::bus, true },
        { "a11y wm", Channel::wm, true },
        { "a11y, wm", Channel::a11y, true },
        { "MENUS", Channel::menus, true },
        { "all", Channel::a11y, true },
        { "busy", Channel::bus, false },
        { "1", Channel::menus, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (platform::debug::names (c.setting, c.channel), c.on) << (c.setting != nullptr ? c.setting : "(unset)") << " / " << platform::debug::nameOf (c.channel);
}

// Silent by default; a channel asked for by name speaks on standard error,
// the others stay silent; standard output, the log, never hears a word.
TEST (DebugChannel, SpeaksOnlyOnTheChannelsAskedForAndOnlyOnStandardError)
{
    const test::CapturedOutput output;

    {
        const DebugSetting setting (nullptr);
        const CapturedErrors errors;
        platform::debug::say (Channel::bus, "unheard");
        platform::debug::say (Channel::menus, "unheard");
        EXPECT_EQ (errors.text(), "");
    }

    {
        // Heard only if the setting is read again after the silent block above, not kept from the
        // first call.
        const DebugSetting setting ("menus");
        const CapturedErrors errors;
        platform::debug::say (Channel::bus, "unheard");
        platform::debug::say (Channel::menus, "the registrar is there");
        EXPECT_EQ (errors.text(), "talvorin[menus]: the registrar is there\n");
    }

    EXPECT_EQ (output.text(), "");
}
