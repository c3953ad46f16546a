#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace test
{
    /** Reads a 32-bit CARDINAL or ATOM property (the first value) straight from the
        X server, as a window manager would see it; empty when it is not set.
    */
    std::optional<unsigned long> readWindowProperty (juce::Component& window, const char* name);

    /** The name of the atom in a window's ATOM property, as a string. */
    juce::String readAtomProperty (juce::Component& window, const char* name);

    /** Every value of a 32-bit property, each as its 32 bits. */
    std::vector<juce::uint32> readWindowPropertyValues (juce::Component& window, const char* name);
    /** Resizes a window's X11 top-level from another connection, as a window
        manager or a tool such as xdotool would: JUCE learns of it only from the
        server's ConfigureNotify.
    */
    void resizeFromOutside (juce::Component& window, int width, int height);

    /** A UTF8_STRING property's text; empty when it is not set or of another type. */
    juce::String readUtf8Property (juce::Component& window, const char* name);

    /** A STRING (Latin-1) property's text; empty when it is not set or of another type. */
    juce::String readStringProperty (juce::Component& window, const char* name);

    /** WM_CLASS: the instance name, then the class name. */
    juce::StringArray readWindowClass (juce::Component& window);
} // namespace test
