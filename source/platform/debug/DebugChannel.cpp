#include "platform/debug/DebugChannel.h"

#include <cstdlib>
#include <iostream>

namespace platform::debug
{
    const char* nameOf (Channel channel) noexcept
    {
        switch (channel)
        {
            case Channel::bus:
                return "bus";
            case Channel::a11y:
                return "a11y";
            case Channel::menus:
                return "menus";
            case Channel::wm:
                return "wm";
        }

        return "";
    }

    bool names (const char* setting, Channel channel)
    {
        if (setting == nullptr)
            return false;

        const auto wanted = juce::StringArray::fromTokens (setting, ", ", "");

        for (const auto& name : wanted)
            if (name.equalsIgnoreCase (nameOf (channel)) || name.equalsIgnoreCase ("all"))
                return true;

        return false;
    }

    // Read at each line: lines come only where something went wrong or
    // changed, so rarely, and a test (or a debugger) may change the setting.
    bool isOn (Channel channel)
    {
        return names (std::getenv ("TALVORIN_DEBUG"), channel);
    }

    void say (Channel channel, const juce::String& what)
    {
        if (! isOn (channel))
            return;

        std::cerr << "talvorin[" << nameOf (channel) << "]: " << what.toStdString() << std::endl;
    }
} // namespace platform::debug
