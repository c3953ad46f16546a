#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform::accessibility
{
    //==============================================================================
    /** What the framework tells a native accessibility bridge: the events of its
        handlers, public and internal, as one list.
    */
    enum class FrameworkEvent
    {
        elementCreated,
        elementDestroyed,
        elementMovedOrResized,
        focusChanged,
        windowOpened,
        windowClosed,
        valueChanged,
        titleChanged,
        structureChanged,
        textSelectionChanged,
        textChanged,
        rowSelectionChanged
    };

    /** Hears the framework's accessibility events, on the message thread. */
    struct FrameworkEventSink
    {
        virtual ~FrameworkEventSink() = default;
        virtual void frameworkEvent (const juce::AccessibilityHandler& handler, FrameworkEvent event) = 0;
        /** AccessibilityHandler::postAnnouncement. The AT-SPI bridge drops it:
            at-spi2-core 2.46 has Event.Object's Announcement, but Orca 43 asks
            for no such event, so it would reach no reader (accessibility.md).
        */
        virtual void announcement (const juce::String&) {}
    };

    /** Installs the one sink (nullptr: none). The caller keeps ownership and
        removes it before deleting it.
    */
    void setFrameworkEventSink (FrameworkEventSink* sink);
} // namespace platform::accessibility
