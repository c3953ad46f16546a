/*
 * Works out what the bridge tells the AT-SPI bus without touching the bus: whether to connect,
 * which events have a listener, and how states, actions, shortcuts and pieces of text look in
 * AT-SPI's form. Listener names are brought to the spelling of events before listenerHears
 * compares them, and Listeners::hears runs that match over the stored registrations. Listeners
 * keeps a list and a count per client that must agree; the free functions answer from their
 * arguments alone. Both forms of pieceAt go through between, which widens an offset to a range by
 * asking isBoundary.
 */
#include "platform/accessibility/AtSpiRules.h"

namespace platform::atspi
{
    bool shouldConnect (bool isEnabled, bool screenReaderEnabled, bool busAddressGiven) noexcept
    {
        return isEnabled || screenReaderEnabled || busAddressGiven;
    }

    // A name already in the normal form comes out unchanged, and since previous starts as a colon
    // the first capital gets no hyphen. A run of capitals is split letter by letter: "ABC" becomes
    // "a-b-c".
    juce::String normalisedEventName (const juce::String& name)
    {
        juce::String result;
        auto previous = (juce::juce_wchar) ':';

        for (auto c : name)
        {
            // A capital inside a word starts a new one: StateChanged, state-changed.
            if (juce::CharacterFunctions::isUpperCase (c) && previous != ':' && previous != '-')
                result << '-';

            result << juce::CharacterFunctions::toLowerCase (c);
            previous = c;
        }

        return result;
    }

    // Compares part by part from the left. The listener's name is normalised but event is not, so
    // event must already be lower-case and hyphenated. "Object:StateChanged" hears
    // "object:state-changed:focused", as the loop ends after the listener's two parts; an empty
    // listener name hears everything.
    bool listenerHears (juce::StringRef listenerEvent, juce::StringRef event)
    {
        const auto wanted = juce::StringArray::fromTokens (normalisedEventName (listenerEvent), ":", "");
        const auto given = juce::StringArray::fromTokens (juce::String (event), ":", "");

        for (int i = 0; i < wanted.size(); ++i)
        {
            // An empty part ("object:") ends what the listener asks for.
            if (wanted[i].isEmpty())
                return true;

            if (i >= given.size() || wanted[i] != given[i])
                return false;
        }

        return true;
    }

    //==============================================================================
    void Listeners::add (const juce::String& busName, const juce::String& event)
    {
        // An unknown client starts at 0, which is below the limit, so no client stays in the map
        // with a count of 0.
        auto& count = perClient[busName];

        if (count >= maxEventsPerClient)
            return;

        ++count;
        entries.emplace_back (busName, event);
    }

    // Takes away one pair, or everything of the client when event is empty. Storage is handed back
    // once the capacity passes twice the size plus 256: with 100 entries left, a capacity of 600
    // is over 456 and shrinks. The margin spares small lists a reallocation at each removal.
    void Listeners::remove (const juce::String& busName, const juce::String& event)
    {
        // The count equals the number of the client's pairs in entries, so a client without one
        // has nothing to remove.
        const auto client = perClient.find (busName);

        if (client == perClient.end())
            return;

        if (event.isEmpty())
        {
            entries.erase (std::remove_if (entries.begin(), entries.end(), [&] (const auto& entry) { return entry.first == busName; }),
                           entries.end());
            perClient.erase (client);
        }
        else
        {
            // One registration of a pair goes for each deregistration: a
            // listener may have asked twice.
            const auto found = std::find (entries.begin(), entries.end(), std::make_pair (busName, event));

            // Events are compared as they were registered, so "Object:" does not remove "object:".
            // A pair that add dropped at the limit is not found either, and the count must then
            // stay as it is.
            if (found == entries.end())
                return;

            entries.erase (found);

            // A pair was just found, so the count was at least 1 and cannot wrap round.
            if (--client->second == 0)
                perClient.erase (client);
        }

        // A client that registered a great deal and left gives the room back.
        if (entries.capacity() > 2 * entries.size() + maxEventsPerClient)
            entries.shrink_to_fit();
    }

    void Listeners::clear()
    {
        entries.clear();
        entries.shrink_to_fit();
        perClient.clear();
    }

    bool Listeners::hears (juce::StringRef event) const
    {
        return std::any_of (entries.begin(), entries.end(), [&] (const auto& entry) { return listenerHears (entry.second, event); });
    }

    //==============================================================================
    bool needsEmbed (const juce::String& owner, const juce::String& embeddedWith, const juce::String& pendingWith)
    {
        // The test against pendingWith keeps a second Embed from going to the same owner while the
        // first is under way.
        return owner.isNotEmpty() && owner != embeddedWith && owner != pendingWith;
    }

    //==============================================================================
    std::array<juce::uint32, 2> stateWordsFor (const StateInputs& in) noexcept
    {
        std::array<juce::uint32, 2> words {};

        // State number n is bit n % 32 of word n / 32: 33 would be bit 1 of word 1. Numbers must
        // lie in 0 to 63 to stay inside the array, and the 1 is unsigned so that bit 31 is an
        // ordinary bit.
        const auto set = [&words] (int state, bool condition) {
            if (condition)
                words[(size_t) state / 32] |= (juce::uint32) 1 << (state % 32);
        };

        const auto& s = in.state;
        set (enabled, in.enabled);
        set (sensitive, in.enabled);
        set (showing, in.showing);
        set (visible, in.visible);
        set (focusable, s.isFocusable());
        set (focused, in.focused);
        set (active, in.active);
        set (checkable, s.isCheckable());
        set (checked, s.isChecked());
        set (expandable, s.isExpandable());
        set (expanded, s.isExpanded());
        set (collapsed, s.isCollapsed());
        set (selectable, s.isSelectable());
        set (selected, s.isSelected());
        set (multiSelectable, s.isMultiSelectable());
        set (readOnly, in.readOnly);
        set (resizable, in.resizable);
        set (singleLine, in.singleLine);
        return words;
    }

    //==============================================================================
    const char* actionNameFor (juce::AccessibilityActionType type) noexcept
    {
        switch (type)
        {
            case juce::AccessibilityActionType::press:
                return "click";
            case juce::AccessibilityActionType::toggle:
                return "toggle";
            case juce::AccessibilityActionType::focus:
                return "focus";
            case juce::AccessibilityActionType::showMenu:
                return "showmenu";
        }

        return "";
    }

    // Types that are not offered leave no gap in the numbering: with press and showMenu alone,
    // showMenu is number 1. Reordering the list below would renumber the actions.
    std::vector<juce::AccessibilityActionType> actionsOf (const juce::AccessibilityActions& actions)
    {
        std::vector<juce::AccessibilityActionType> offered;

        for (auto type : { juce::AccessibilityActionType::press, juce::AccessibilityActionType::toggle, juce::AccessibilityActionType::focus, juce::AccessibilityActionType::showMenu })
            if (actions.contains (type))
                offered.push_back (type);

        return offered;
    }

    juce::String actionDescriptionFor (juce::AccessibilityActionType type, juce::AccessibilityRole role)
    {
        static const std::map<juce::AccessibilityRole, const char*> nouns {
            { juce::AccessibilityRole::button, "button" },
            { juce::AccessibilityRole::toggleButton, "toggle button" },
            { juce::AccessibilityRole::menuItem, "menu item" },
            { juce::AccessibilityRole::menuBar, "menu bar" },
            { juce::AccessibilityRole::popupMenu, "menu" },
        };

        const auto found = nouns.find (role);
        const juce::String what (found != nouns.end() ? found->second : "object");

        switch (type)
        {
            case juce::AccessibilityActionType::press:
                return "Clicks the " + what;
            case juce::AccessibilityActionType::toggle:
                return "Toggles the " + what;
            case juce::AccessibilityActionType::focus:
                return "Focuses the " + what;
            case juce::AccessibilityActionType::showMenu:
                return "Opens the " + what + "'s menu";
        }

        return {};
    }

    // Writes Shift, Control and Alt in that fixed order, then tries the named keys, F1 to F12 and
    // printable ASCII in turn. A key found in none of them gives an empty string even with
    // modifiers held, so no half name gets out.
    juce::String acceleratorNameFor (const juce::KeyPress& key)
    {
        if (! key.isValid())
            return {};

        const auto modifiers = key.getModifiers();
        juce::String name;

        if (modifiers.isShiftDown())
            name << "<Shift>";

        if (modifiers.isCtrlDown())
            name << "<Control>";

        if (modifiers.isAltDown())
            name << "<Alt>";

        const auto code = key.getKeyCode();

        // The X keysym names readers turn back into words; a letter is the
        // lower-case keysym, whatever the framework's upper-case key code.
        static const std::map<int, const char*> named {
            { juce::KeyPress::spaceKey, "space" },
            { juce::KeyPress::escapeKey, "Escape" },
            { juce::KeyPress::returnKey, "Return" },
            { juce::KeyPress::tabKey, "Tab" },
            { juce::KeyPress::deleteKey, "Delete" },
            { juce::KeyPress::backspaceKey, "BackSpace" },
            { juce::KeyPress::insertKey, "Insert" },
            { juce::KeyPress::upKey, "Up" },
            { juce::KeyPress::downKey, "Down" },
            { juce::KeyPress::leftKey, "Left" },
            { juce::KeyPress::rightKey, "Right" },
            { juce::KeyPress::pageUpKey, "Page_Up" },
            { juce::KeyPress::pageDownKey, "Page_Down" },
            { juce::KeyPress::homeKey, "Home" },
            { juce::KeyPress::endKey, "End" },
        };

        if (const auto found = named.find (code); found != named.end())
            return name + found->second;

        // The codes are taken to run on from F1Key, so F10 is F1Key + 9.
        for (int f = 1; f <= 12; ++f)
            if (code == juce::KeyPress::F1Key + (f - 1))
                return name + "F" + juce::String (f);

        if (code > ' ' && code < 0x7f)
            return name + juce::String::charToString ((juce::juce_wchar) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code));

        return {};
    }

    juce::String menuItemKeyBindingFor (const juce::KeyPress& shortcut)
    {
        const auto accelerator = acceleratorNameFor (shortcut);
        return accelerator.isEmpty() ? juce::String() : ";;" + accelerator;
    }

    //==============================================================================
    namespace
    {
        bool isSpace (const juce::String& text, int i) noexcept
        {
            return juce::CharacterFunctions::isWhitespace (text[i]);
        }

        bool endsSentence (const juce::String& text, int i) noexcept
        {
            return text[i] == '.' || text[i] == '!' || text[i] == '?';
        }

        // Whether a piece of the kind starts (or ends) just before position i,
        // for 0 < i < length.
        bool isBoundary (const juce::String& text, int i, TextBoundary boundary) noexcept
        {
            // The cases look at text[i - 1] and text[i], so the two ends of the text are left out;
            // between stops there without asking.
            switch (boundary)
            {
                case TextBoundary::character:
                    return true;
                case TextBoundary::wordStart:
                    return isSpace (text, i - 1) && ! isSpace (text, i);
                case TextBoundary::wordEnd:
                    return ! isSpace (text, i - 1) && isSpace (text, i);
                case TextBoundary::sentenceStart:
                {
                    if (isSpace (text, i) || ! isSpace (text, i - 1))
                        return false;

                    // Going back over the whole run of white space allows several spaces after a
                    // sentence: in "Hi.  Yes" with i at 5, the walk goes from 4 to 2 and finds the
                    // full stop.
                    auto before = i - 1;

                    while (before > 0 && isSpace (text, before))
                        --before;

                    return endsSentence (text, before);
                }
                case TextBoundary::sentenceEnd:
                    // The white space is required, so "3.5" is not cut in two.
                    return endsSentence (text, i - 1) && isSpace (text, i);
                case TextBoundary::lineStart:
                    return text[i - 1] == '\n';
                case TextBoundary::lineEnd:
                    return text[i] == '\n';
            }

            return false;
        }

        // Walks left from offset to a startsAt boundary and right to an endsAt boundary, or to the
        // ends of the text. In "one two", offset 1 gives (0, 4) with wordStart on both sides, and
        // (0, 3) with wordEnd as the end. An offset equal to the length counts as outside.
        std::pair<int, int> between (const juce::String& text, int offset, TextBoundary startsAt, TextBoundary endsAt) noexcept
        {
            const auto length = text.length();

            if (offset < 0 || offset >= length)
                return { juce::jlimit (0, length, offset), juce::jlimit (0, length, offset) };

            auto start = offset;

            while (start > 0 && ! isBoundary (text, start, startsAt))
                --start;

            // Starting one further on keeps a boundary at offset itself from ending the piece,
            // which would leave it empty.
            auto end = offset + 1;

            while (end < length && ! isBoundary (text, end, endsAt))
                ++end;

            return { start, end };
        }
    } // namespace

    // One boundary for both sides makes neighbouring pieces meet, so separators belong to a piece:
    // with wordEnd, offset 4 of "one two" gives (3, 7). A value isBoundary does not know matches
    // nowhere, and the piece is the whole text.
    std::pair<int, int> pieceAt (const juce::String& text, int offset, TextBoundary boundary) noexcept
    {
        return between (text, offset, boundary, boundary);
    }

    std::pair<int, int> pieceAt (const juce::String& text, int offset, TextGranularity granularity) noexcept
    {
        using B = TextBoundary;

        switch (granularity)
        {
            case TextGranularity::character:
                return between (text, offset, B::character, B::character);
            case TextGranularity::word:
                return between (text, offset, B::wordStart, B::wordEnd);
            case TextGranularity::sentence:
                return between (text, offset, B::sentenceStart, B::sentenceEnd);
            case TextGranularity::line:
            case TextGranularity::paragraph:
                return between (text, offset, B::lineStart, B::lineEnd);
        }

        // Reached by a value that is no enumerator, as a number cast from a message can be.
        return between (text, offset, B::character, B::character);
    }
} // namespace platform::atspi
