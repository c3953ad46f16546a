#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
    /** Sets a STRING property of one of the framework's native windows, over the
        framework's own display connection, and sends it at once; nothing where
        there is no connection. For properties that other programs read from the
        window (KDE's global menu properties), by those that speak no X11 themselves.
    */
    void setStringProperty (juce::uint32 windowId, const char* name, const juce::String& value);
} // namespace platform
