#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <utility>
#include <vector>

namespace platform::atspi
{
    //==============================================================================
    /** The rules of the AT-SPI side that need no bus, as pure functions. */

    /** Whether the bridge should be on the accessibility bus, from the flags of
        org.a11y.Status and whether AT_SPI_BUS_ADDRESS names a bus outright.
    */
    bool shouldConnect (bool isEnabled, bool screenReaderEnabled, bool busAddressGiven) noexcept;

    /** An event's name as libatspi hands it to the registry ("Object:StateChanged:Focused")
        in the form events are named in here ("object:state-changed:focused").
    */
    juce::String normalisedEventName (const juce::String& name);

    /** Whether a listener registered for listenerEvent (as the registry lists
        them: "Object:StateChanged:Focused", "Object:", "window:activate"...)
        hears event, given in full as "category:name:detail". Each part the
        listener names must match; what it leaves out (or leaves empty) matches
        anything.
    */
    bool listenerHears (juce::StringRef listenerEvent, juce::StringRef event);

    /** The registered listeners: (bus name, event), as the registry announces
        them. A deregistration with no event is the registry's word that the
        listener's connection has gone: all of its events go.
    */
    class Listeners
    {
    public:
        void add (const juce::String& busName, const juce::String& event);
        void remove (const juce::String& busName, const juce::String& event);
        void clear() noexcept { entries.clear(); }

        bool hears (juce::StringRef event) const;
        bool isEmpty() const noexcept { return entries.empty(); }
        size_t size() const noexcept { return entries.size(); }

    private:
        std::vector<std::pair<juce::String, juce::String>> entries;
    };

    /** Whether a registry owner that has just appeared needs Socket.Embed: not
        when this owner already has the application, or an Embed to it is on
        its way.
    */
    bool needsEmbed (const juce::String& owner, const juce::String& embeddedWith, const juce::String& pendingWith);

    /** AT-SPI's role for a framework role. A top-level window is a frame. */
    juce::uint32 roleFor (juce::AccessibilityRole role) noexcept;

    /** The role's name as AT-SPI clients read it ("menu bar"), for an AT-SPI
        role number; "unknown" for any the bridge does not give.
    */
    const char* roleNameFor (juce::uint32 role) noexcept;

    /** AT-SPI's state set, as its two 32-bit words. */
    struct StateInputs
    {
        juce::AccessibleState state;
        bool enabled = true, showing = true, visible = true, focused = false, active = false, readOnly = false,
             resizable = false, singleLine = false;
    };

    std::array<juce::uint32, 2> stateWordsFor (const StateInputs& inputs) noexcept;

    /** AT-SPI's state numbers that the bridge sets. */
    enum State : int
    {
        active = 1,
        checked = 4,
        collapsed = 5,
        enabled = 8,
        expandable = 9,
        expanded = 10,
        focusable = 11,
        focused = 12,
        multiSelectable = 18,
        resizable = 21,
        selectable = 22,
        selected = 23,
        sensitive = 24,
        showing = 25,
        singleLine = 26,
        visible = 30,
        checkable = 41,
        readOnly = 43
    };

    /** The action names AT-SPI clients know, for the framework's action types. */
    const char* actionNameFor (juce::AccessibilityActionType type) noexcept;

    /** The action types a handler offers, in the order they are numbered. */
    std::vector<juce::AccessibilityActionType> actionsOf (const juce::AccessibilityActions& actions);

    /** The piece of text around offset for a text boundary (AT-SPI's
        ATSPI_TEXT_BOUNDARY_*: 0 a character, 1 and 2 a word, 3 and 4 a
        sentence, 5 and 6 a line): (start, end), end exclusive, clamped to the
        text. The face's text is one line of one word.
    */
    std::pair<int, int> pieceAt (const juce::String& text, int offset, juce::uint32 boundary) noexcept;
} // namespace platform::atspi
