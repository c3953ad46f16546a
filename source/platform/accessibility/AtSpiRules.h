#pragma once

#include "platform/accessibility/AtSpiConstants.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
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
        listener's connection has gone: all of its events go, and the room
        they took with them.

        Every event sent is matched against every registration, so one client
        is held to maxEventsPerClient of them (a screen reader registers a few
        dozen); what it asks beyond that is dropped.
    */
    class Listeners
    {
    public:
        static constexpr size_t maxEventsPerClient = 256;

        void add (const juce::String& busName, const juce::String& event);
        void remove (const juce::String& busName, const juce::String& event);
        void clear();

        bool hears (juce::StringRef event) const;
        bool isEmpty() const noexcept { return entries.empty(); }
        size_t size() const noexcept { return entries.size(); }
        size_t capacity() const noexcept { return entries.capacity(); }

    private:
        std::vector<std::pair<juce::String, juce::String>> entries;
        std::map<juce::String, size_t> perClient;
    };

    /** Whether a registry owner that has just appeared needs Socket.Embed: not
        when this owner already has the application, or an Embed to it is on
        its way.
    */
    bool needsEmbed (const juce::String& owner, const juce::String& embeddedWith, const juce::String& pendingWith);

    /** AT-SPI's state set, as its two 32-bit words. */
    struct StateInputs
    {
        juce::AccessibleState state;
        bool enabled = true, showing = true, visible = true, focused = false, active = false, readOnly = false,
             resizable = false, singleLine = false;
    };

    std::array<juce::uint32, 2> stateWordsFor (const StateInputs& inputs) noexcept;

    /** The action names AT-SPI clients know, for the framework's action types. */
    const char* actionNameFor (juce::AccessibilityActionType type) noexcept;

    /** The action types a handler offers, in the order they are numbered. */
    std::vector<juce::AccessibilityActionType> actionsOf (const juce::AccessibilityActions& actions);

    /** What an action does, said for a reader's user ("Clicks the menu item"),
        as GTK describes its own: the verb of the action and what the role is.
    */
    juce::String actionDescriptionFor (juce::AccessibilityActionType type, juce::AccessibilityRole role);

    /** A key as AT-SPI readers read it, GTK's accelerator name: the modifiers
        in angle brackets, then the key's name ("<Control>q", "<Shift>F10").
        Empty for no key.
    */
    juce::String acceleratorNameFor (const juce::KeyPress& key);

    /** A menu item's key binding as GTK's menu items give it and Orca splits
        it: "mnemonic;path from the bar;accelerator". Our items have no
        mnemonics, so only the accelerator is filled: ";;<Control>q". Empty for
        an item without a shortcut.
    */
    juce::String menuItemKeyBindingFor (const juce::KeyPress& shortcut);

    /** The piece of text around offset for a text boundary, as
        Text.GetTextAtOffset gives it: (start, end), end exclusive, from the
        boundary at or before offset to the next one after it. Words are runs
        of what is not white space, lines end at a line feed, sentences at a
        full stop, question or exclamation mark followed by white space. An
        offset outside the text gives the empty piece at the nearer end.
    */
    std::pair<int, int> pieceAt (const juce::String& text, int offset, TextBoundary boundary) noexcept;

    /** The piece of text around offset for a granularity, as
        Text.GetStringAtOffset gives it: the character, word, sentence or line
        (a paragraph is a line here) that holds offset, without what separates
        it from the next one.
    */
    std::pair<int, int> pieceAt (const juce::String& text, int offset, TextGranularity granularity) noexcept;
} // namespace platform::atspi
