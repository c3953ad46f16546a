/*
 * Feeds plain values to the accessibility rules and compares the answers, with no bus connection
 * or window involved. Event names are first brought to one spelling, which lets a listener's
 * registration be matched against an event, and the listener list applies that match to its
 * entries. The other tests cover when to connect and embed, how text is cut into pieces, and how
 * component states and roles become the numbers and names that screen readers receive.
 */
#include "platform/accessibility/AtSpiRules.h"

#include <gtest/gtest.h>

using namespace platform::atspi;

//==============================================================================
TEST (AtSpiRules, ListenersHearWhatTheyNamedAndEverythingUnderIt)
{
    // A listener's name matches from the left in whole parts: "Object:StateChanged" covers
    // "object:state-changed:focused", and a trailing colon makes no difference. An empty name
    // hears everything. "Focus:" does not hear the focused state change, because the match starts
    // at the first part, not at the last.
    const struct
    {
        const char* listener;
        const char* event;
        bool heard;
    } cases[] = {
        { "Object:StateChanged:Focused", "object:state-changed:focused", true },
        { "Object:StateChanged:Focused", "object:state-changed:active", false },
        { "Object:StateChanged", "object:state-changed:focused", true },
        { "Object:", "object:children-changed:add", true },
        { "Object", "object:children-changed:add", true },
        { "object:children-changed", "object:children-changed:remove", true },
        { "Window:Activate", "window:activate", true },
        { "Window:Activate", "window:deactivate", false },
        { "Window:", "object:state-changed:active", false },
        { "Object:PropertyChange:AccessibleName", "object:property-change:accessible-name", true },
        { "Object:PropertyChange:AccessibleName", "object:property-change:accessible-value", false },
        { "Focus:", "object:state-changed:focused", false },
        { "", "window:activate", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (listenerHears (c.listener, c.event), c.heard) << c.listener << " / " << c.event;

    // A capital inside a part becomes a hyphen and a small letter, so "StateChanged" turns into
    // "state-changed". A name already in that form must come back unchanged.
    EXPECT_EQ (normalisedEventName ("Object:StateChanged:Focused"), "object:state-changed:focused");
    EXPECT_EQ (normalisedEventName ("object:state-changed:focused"), "object:state-changed:focused");
}

TEST (AtSpiRules, ListenersComeAndGoAsTheRegistryTells)
{
    Listeners listeners;
    EXPECT_FALSE (listeners.hears ("window:activate"));

    // The duplicate is kept as an entry of its own, so each registration needs its own removal.
    listeners.add (":1.5", "Window:Activate");
    listeners.add (":1.5", "Window:Activate");
    listeners.add (":1.7", "Object:StateChanged:Focused");
    EXPECT_TRUE (listeners.hears ("window:activate"));

    // Registered twice, deregistered once: still listening.
    listeners.remove (":1.5", "Window:Activate");
    EXPECT_TRUE (listeners.hears ("window:activate"));
    listeners.remove (":1.5", "Window:Activate");
    EXPECT_FALSE (listeners.hears ("window:activate"));

    // The registry's word that a listener's connection has gone: no event.
    listeners.add (":1.5", "Window:");
    // An empty event name removes whatever that connection registered, here the focus entry of
    // :1.7. The "Window:" entry of :1.5 must survive, which leaves a size of 1.
    listeners.remove (":1.7", "");
    EXPECT_FALSE (listeners.hears ("object:state-changed:focused"));
    EXPECT_TRUE (listeners.hears ("window:deactivate"));
    EXPECT_EQ (listeners.size(), 1u);
}

TEST (AtSpiRules, ConnectingEmbeddingAndTextPieces)
{
    // One true flag is enough to connect; only three false ones say no.
    EXPECT_FALSE (shouldConnect (false, false, false));
    EXPECT_TRUE (shouldConnect (true, false, false));
    EXPECT_TRUE (shouldConnect (false, true, false));
    EXPECT_TRUE (shouldConnect (false, false, true));

    // Embedding is needed when the first name is not empty and equals neither of the other two. So
    // :1.9 against an earlier :1.3 asks for it again, while an empty first name never does.
    EXPECT_TRUE (needsEmbed (":1.3", "", ""));
    EXPECT_FALSE (needsEmbed (":1.3", ":1.3", ""));
    EXPECT_FALSE (needsEmbed (":1.3", "", ":1.3"));
    EXPECT_TRUE (needsEmbed (":1.9", ":1.3", ""));
    EXPECT_FALSE (needsEmbed ("", "", ""));

    // The text has 7 characters, and the end of a range is exclusive: offset 2 gives (2, 3), the
    // single character "0". Kind 5 takes the whole text whatever the offset. Offset 7, just past
    // the end, gives an empty range, and -4 is pulled up to 0.
    const juce::String time ("9:05:03");
    EXPECT_EQ (pieceAt (time, 2, 0), std::make_pair (2, 3));
    EXPECT_EQ (pieceAt (time, 2, 5), std::make_pair (0, 7));
    EXPECT_EQ (pieceAt (time, 7, 0), std::make_pair (7, 7));
    EXPECT_EQ (pieceAt (time, -4, 1), std::make_pair (0, 0));
}

TEST (AtSpiRules, StatesLandOnAtSpisBits)
{
    StateInputs inputs;
    inputs.state = juce::AccessibleState().withFocusable().withChecked().withCheckable();
    inputs.enabled = true;
    inputs.showing = true;
    inputs.visible = true;
    inputs.focused = true;
    inputs.active = true;
    inputs.readOnly = true;

    const auto words = stateWordsFor (inputs);
    // The states are spread over 32-bit words: the quotient picks the word and the remainder the
    // bit, so state 40 would be bit 8 of word 1. The unsigned 1 keeps a shift by 31 well defined.
    const auto has = [&words] (int state) { return (words[(size_t) state / 32] & (1u << (state % 32))) != 0; };

    for (auto state : { active, enabled, sensitive, showing, visible, focusable, focused, checkable, checked, readOnly })
        EXPECT_TRUE (has (state)) << state;

    // Nothing in the inputs asks for these, so a mapping that sets too many bits fails here.
    for (auto state : { selected, expandable, resizable, collapsed })
        EXPECT_FALSE (has (state)) << state;

    EXPECT_EQ (roleFor (juce::AccessibilityRole::window), 23u); // frame
    EXPECT_EQ (roleFor (juce::AccessibilityRole::menuItem), 35u); // menu item
    EXPECT_EQ (roleFor (juce::AccessibilityRole::label), 29u);
}

TEST (AtSpiRules, RoleNamesAreTheOnesReadersKnow)
{
    const struct
    {
        juce::AccessibilityRole role;
        const char* name;
    } cases[] = {
        { juce::AccessibilityRole::window, "frame" },
        { juce::AccessibilityRole::popupMenu, "popup menu" },
        { juce::AccessibilityRole::menuBar, "menu bar" },
        { juce::AccessibilityRole::menuItem, "menu item" },
        { juce::AccessibilityRole::button, "push button" },
        { juce::AccessibilityRole::label, "label" },
    };

    // Runs both steps in a row, role to number to name, and compares the characters rather than
    // the pointers.
    for (const auto& c : cases)
        EXPECT_STREQ (roleNameFor (roleFor (c.role)), c.name) << c.name;

    // These numbers go in directly, without a framework role. One outside the table must still
    // yield a usable string.
    EXPECT_STREQ (roleNameFor (33), "menu"); // a menu bar's entry
    EXPECT_STREQ (roleNameFor (75), "application");
    EXPECT_STREQ (roleNameFor (9999), "unknown");
}
