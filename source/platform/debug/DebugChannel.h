#pragma once

#include <juce_core/juce_core.h>

namespace platform::debug
{
    //==============================================================================
    /** What a developer can ask the clock to say about itself, by name in
        TALVORIN_DEBUG (`TALVORIN_DEBUG=bus,menus`, or `all`): each channel one
        side of the platform layer, so that a failure seen on a desktop (a
        registrar that refuses, a bus that does not answer) shows which request
        failed and what came back, without a debugger.

        Silent by default. The lines go to standard error, never to standard
        output, whose lines are the program's log.
    */
    enum class Channel
    {
        bus, // D-Bus calls and connections: which request failed, and what GLib said
        a11y, // the screen-reader bridge
        menus, // the window's bar and the desktop's global menu
        wm // the window manager's side of the window
    };

    /** The channel's name as TALVORIN_DEBUG spells it. */
    const char* nameOf (Channel channel) noexcept;

    /** Whether a TALVORIN_DEBUG value names the channel: names separated by
        commas or blanks, in any case, or "all"; nullptr names none.
    */
    bool names (const char* setting, Channel channel);

    /** Whether this process's TALVORIN_DEBUG names the channel, read now. */
    bool isOn (Channel channel);

    /** One line on standard error, "talvorin[channel]: what", where the
        channel is on; nothing otherwise.
    */
    void say (Channel channel, const juce::String& what);
} // namespace platform::debug
