/*
 * Tests the accessibility rules that need neither a bus nor a window: plain values go in and the
 * result is compared. The tables cover event matching, text pieces, accelerator names and action
 * descriptions. The Listeners tests instead take one object through a series of registrations,
 * where each check depends on the calls before it.
 */
#include "platform/accessibility/AtSpiRules.h"
#include "platform/menus/QuitKey.h"

#include <gtest/gtest.h>

using namespace platform::atspi;

//==============================================================================
TEST (AtSpiRules, ListenersHearWhatTheyNamedAndEverythingUnderIt)
{
    // A listener's name is brought to the event's spelling and then has to match from the start of
    // it. So "Object:StateChanged" hears "object:state-changed:focused", while "Focus:" does not,
    // though "focused" stands at its end. A closing colon makes no difference to "Object".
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

    // A capital inside a part becomes a hyphen and a small letter, and one at the start of a part
    // just a small letter. A name already in that form stays as it is, so normalising twice does
    // no harm.
    EXPECT_EQ (normalisedEventName ("Object:StateChanged:Focused"), "object:state-changed:focused");
    EXPECT_EQ (normalisedEventName ("object:state-changed:focused"), "object:state-changed:focused");
}

// Registrations are counted and not merged, so each one needs its own removal.
TEST (AtSpiRules, ListenersComeAndGoAsTheRegistryTells)
{
    Listeners listeners;
    EXPECT_FALSE (listeners.hears ("window:activate"));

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
    // This form takes away everything the client holds and leaves other clients alone: ":1.5"
    // still hears window events below.
    listeners.remove (":1.7", "");
    EXPECT_FALSE (listeners.hears ("object:state-changed:focused"));
    EXPECT_TRUE (listeners.hears ("window:deactivate"));
    // Three added, two removed, one added and one removed leaves one, the "Window:" of ":1.5".
    EXPECT_EQ (listeners.size(), 1u);
}

TEST (AtSpiRules, ConnectingEmbeddingAndTextPieces)
{
    // Any one of the three conditions is enough to connect.
    EXPECT_FALSE (shouldConnect (false, false, false));
    EXPECT_TRUE (shouldConnect (true, false, false));
    EXPECT_TRUE (shouldConnect (false, true, false));
    EXPECT_TRUE (shouldConnect (false, false, true));

    // The first name is compared with the other two: a match with either means there is nothing to
    // do, and so does an empty first name. A changed name, ":1.9" after ":1.3", needs embedding
    // again.
    EXPECT_TRUE (needsEmbed (":1.3", "", ""));
    EXPECT_FALSE (needsEmbed (":1.3", ":1.3", ""));
    EXPECT_FALSE (needsEmbed (":1.3", "", ":1.3"));
    EXPECT_TRUE (needsEmbed (":1.9", ":1.3", ""));
    EXPECT_FALSE (needsEmbed ("", "", ""));
}

TEST (AtSpiRules, StatesLandOnAtSpisBits)
{
    StateInputs inputs;
    // Each with... call returns a changed copy, so the flags gather along the chain.
    inputs.state = juce::AccessibleState().withFocusable().withChecked().withCheckable();
    inputs.enabled = true;
    inputs.showing = true;
    inputs.visible = true;
    inputs.focused = true;
    inputs.active = true;
    inputs.readOnly = true;

    const auto words = stateWordsFor (inputs);
    // The states are spread over 32-bit words: the quotient picks the word and the remainder the
    // bit. State 43, for example, is bit 11 of the second word.
    const auto has = [&words] (int state) { return (words[(size_t) state / 32] & (1u << (state % 32))) != 0; };

    // Nothing above sets a sensitive input, so that bit has to follow from the others.
    for (auto state : { active, enabled, sensitive, showing, visible, focusable, focused, checkable, checked, readOnly })
        EXPECT_TRUE (has (state)) << state;

    // States that no input asked for must stay clear; a bit put in the wrong place would show here
    // or above.
    for (auto state : { selected, expandable, resizable, collapsed })
        EXPECT_FALSE (has (state)) << state;
}

TEST (AtSpiRules, TextPiecesFollowTheTextsOwnWordsAndLines)
{
    using B = TextBoundary;
    using G = TextGranularity;
    const juce::String time ("9:05:03");
    // The newline is at 7, "Sat" at 8 to 10, "2" at 12, "Jan." at 14 to 17 and "Next" at 19 to 22,
    // so the length is 23.
    const juce::String dated ("9:05:03\nSat 2 Jan. Next");

    // A start boundary runs from one start to the next and so takes the space behind: wordStart at
    // 9 gives 8 to 12, "Sat ". An end boundary runs from the previous end to the next and takes
    // the space before: wordEnd at 12 gives 11 to 13, " 2". Words end at white space only, so
    // "9:05:03" is one word and "Jan." keeps its point.
    const struct
    {
        // A reference, so the strings above have to live as long as the table.
        const juce::String& text;
        int offset;
        B boundary;
        // The start is included and the end is not, so equal numbers mean an empty piece.
        std::pair<int, int> piece;
    } boundaries[] = {
        { time, 2, B::character, { 2, 3 } },
        { time, 2, B::wordStart, { 0, 7 } },
        { time, 2, B::lineStart, { 0, 7 } },
        { time, 6, B::sentenceEnd, { 0, 7 } },
        // At and past both ends: the empty piece at the nearer end.
        { time, 7, B::character, { 7, 7 } },
        { time, -4, B::wordStart, { 0, 0 } },
        { time, 100, B::lineEnd, { 7, 7 } },
        { time, 0, B::character, { 0, 1 } },
        // A second line, of several words: taken from the text itself.
        { dated, 2, B::lineStart, { 0, 8 } },
        { dated, 9, B::lineStart, { 8, 23 } },
        { dated, 9, B::lineEnd, { 7, 23 } },
        { dated, 9, B::wordStart, { 8, 12 } },
        { dated, 10, B::wordEnd, { 7, 11 } },
        { dated, 12, B::wordEnd, { 11, 13 } },
        { dated, 13, B::wordStart, { 12, 14 } },
        { dated, 20, B::sentenceStart, { 19, 23 } },
        { dated, 10, B::sentenceEnd, { 0, 18 } },
        { dated, 22, B::wordEnd, { 18, 23 } },
    };

    for (const auto& c : boundaries)
        EXPECT_EQ (pieceAt (c.text, c.offset, c.boundary), c.piece) << c.text << " at " << c.offset << " boundary " << (int) c.boundary;

    // Granularities leave the separator out: word at 9 gives 8 to 11, "Sat", where wordStart gave
    // 8 to 12, and the first paragraph ends at 7, before the newline. Offsets outside the text
    // give the empty piece here too, and so does 23, the length itself.
    const struct
    {
        const juce::String& text;
        int offset;
        G granularity;
        std::pair<int, int> piece;
    } granularities[] = {
        { time, 3, G::character, { 3, 4 } },
        { time, 3, G::word, { 0, 7 } },
        { time, 3, G::line, { 0, 7 } },
        { dated, 9, G::word, { 8, 11 } },
        { dated, 9, G::line, { 8, 23 } },
        { dated, 3, G::paragraph, { 0, 7 } },
        { dated, 20, G::sentence, { 19, 23 } },
        { dated, -1, G::word, { 0, 0 } },
        { dated, 23, G::line, { 23, 23 } },
    };

    for (const auto& c : granularities)
        EXPECT_EQ (pieceAt (c.text, c.offset, c.granularity), c.piece) << c.text << " at " << c.offset << " granularity " << (int) c.granularity;
}

TEST (AtSpiRules, OneClientsRegistrationsAreCappedAndGoWithIt)
{
    Listeners listeners;
    listeners.add (":1.5", "Object:StateChanged:Focused");

    // A client registering without end holds no more than its share.
    for (int i = 0; i < 50000; ++i)
        listeners.add (":1.66", "Object:Bogus" + juce::String (i));

    // The cap holds per client: one registration of ":1.5" and a full share of ":1.66". What came
    // after the share was full was dropped.
    EXPECT_EQ (listeners.size(), 1 + Listeners::maxEventsPerClient);
    listeners.add (":1.7", "Window:Activate");
    EXPECT_TRUE (listeners.hears ("window:activate")) << "another client is still heard";
    EXPECT_EQ (listeners.size(), 2 + Listeners::maxEventsPerClient);

    // Its leaving frees its room: it may register afresh.
    listeners.remove (":1.66", "");
    EXPECT_EQ (listeners.size(), 2u);
    // The storage is bounded as well as the count, so a client's flood is not paid for after it
    // has left.
    EXPECT_LE (listeners.capacity(), 2 + 2 * Listeners::maxEventsPerClient);
    listeners.add (":1.66", "Object:");
    EXPECT_EQ (listeners.size(), 3u);

    // One deregistration of a capped client's event counts it down.
    for (size_t i = 1; i < Listeners::maxEventsPerClient; ++i)
        listeners.add (":1.66", "Object:");

    // The loop starts at 1 because one "Object:" is registered already, which brings the client
    // exactly to its cap. No other client here listens for "window:create", so the answer depends
    // on this registration alone.
    listeners.add (":1.66", "Window:");
    EXPECT_FALSE (listeners.hears ("window:create")) << "over the cap";
    listeners.remove (":1.66", "Object:");
    listeners.add (":1.66", "Window:");
    EXPECT_TRUE (listeners.hears ("window:create")) << "room again after one went";
}

TEST (AtSpiRules, KeysAreNamedAsGtkNamesItsAccelerators)
{
    using K = juce::KeyPress;
    using M = juce::ModifierKeys;

    // Modifiers come in a fixed order, Shift, Control, Alt, whatever the order of the flags, and
    // letters in lower case, so 'q' and 'Q' give the same name. An empty key press gives an empty
    // name.
    const struct
    {
        K key;
        const char* name;
    } cases[] = {
        { K ('q', M::ctrlModifier, 0), "<Control>q" },
        { K ('Q', M::ctrlModifier, 0), "<Control>q" },
        { K::createFromDescription ("ctrl + Q"), "<Control>q" },
        { platform::QuitKey::key(), "<Control>q" }, // what readers hear for Quit
        { K (K::F10Key, M::shiftModifier, 0), "<Shift>F10" },
        { K (K::F1Key, M(), 0), "F1" },
        { K (K::returnKey, M (M::ctrlModifier | M::shiftModifier | M::altModifier), 0), "<Shift><Control><Alt>Return" },
        { K (K::escapeKey, M(), 0), "Escape" },
        { K (K::spaceKey, M(), 0), "space" },
        { K (K::pageDownKey, M(), 0), "Page_Down" },
        { K ('7', M::altModifier, 0), "<Alt>7" },
        { K(), "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (platform::atspi::acceleratorNameFor (c.key), c.name) << c.key.getTextDescription();

    // A menu item's binding: no mnemonic, no path from the bar, the accelerator.
    EXPECT_EQ (platform::atspi::menuItemKeyBindingFor (K ('q', M::ctrlModifier, 0)), ";;<Control>q");
    // Without a key the whole binding is empty, not two separators with nothing behind them.
    EXPECT_EQ (platform::atspi::menuItemKeyBindingFor (K()), "");
}

TEST (AtSpiRules, ActionDescriptionsSayWhatTheActionDoes)
{
    using A = juce::AccessibilityActionType;
    using R = juce::AccessibilityRole;

    // The noun follows the role. A window has none of its own here, so pressing it reads "Clicks
    // the object".
    const struct
    {
        A type;
        R role;
        const char* description;
    } cases[] = {
        { A::press, R::menuItem, "Clicks the menu item" },
        { A::press, R::button, "Clicks the button" },
        { A::toggle, R::menuItem, "Toggles the menu item" },
        { A::focus, R::menuItem, "Focuses the menu item" },
        { A::showMenu, R::menuBar, "Opens the menu bar's menu" },
        { A::press, R::window, "Clicks the object" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (platform::atspi::actionDescriptionFor (c.type, c.role), c.description);
        EXPECT_NE (platform::atspi::actionDescriptionFor (c.type, c.role), platform::atspi::actionNameFor (c.type)) << "not the name again";
    }
}
