/*
 * Turns framework state into the numbers, bit words and names AT-SPI clients read, and decides
 * which events are worth sending and when the registry needs the application. Nothing here touches
 * the bus; apart from the listener list, each result depends on the arguments alone. RegistryLink
 * feeds that list from the registry's list and signals, and asks needsEmbed before each Embed. An
 * event then passes through Listeners::hears, which tries listenerHears on the stored
 * registrations until one matches. Listener names are normalised at that comparison, not when
 * stored, so a deregistration must spell the event as its registration did.
 */
#include "platform/accessibility/AtSpiRules.h"

namespace platform::atspi
{
    // One reason is enough: an address given outright connects even with both status flags off.
    bool shouldConnect (bool isEnabled, bool screenReaderEnabled, bool busAddressGiven) noexcept
    {
        return isEnabled || screenReaderEnabled || busAddressGiven;
    }

    // Works on one character at a time and compares with the one before as it was written.
    // "Object:StateChanged" becomes "object:state-changed": the O follows the initial ':' and gets
    // no dash, the C follows 'e' and gets one. A run of capitals is split at each letter, so "ABC"
    // gives "a-b-c".
    juce::String normalisedEventName (const juce::String& name)
    {
        juce::String result;
        // Starting as if after a colon keeps a leading capital from producing a dash at the front.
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

    // Only the listener's side is normalised; event must already be in the lower-case, dashed form
    // or its parts will not compare equal. "Object:StateChanged" hears
    // "object:state-changed:focused", since the loop ends after the two parts it names. An empty
    // listenerEvent has no parts and hears everything.
    bool listenerHears (juce::StringRef listenerEvent, juce::StringRef event)
    {
        const auto wanted = juce::StringArray::fromTokens (normalisedEventName (listenerEvent), ":", "");
        const auto given = juce::StringArray::fromTokens (juce::String (event), ":", "");

        for (int i = 0; i < wanted.size(); ++i)
        {
            // An empty part ("object:") ends what the listener asks for.
            if (wanted[i].isEmpty())
                return true;

            // A listener more specific than the event does not hear it: three parts wanted against
            // two given fails at i = 2.
            if (i >= given.size() || wanted[i] != given[i])
                return false;
        }

        return true;
    }

    //==============================================================================
    void Listeners::add (const juce::String& busName, const juce::String& event)
    {
        entries.emplace_back (busName, event);
    }

    // An unknown name or pair leaves the list as it was.
    void Listeners::remove (const juce::String& busName, const juce::String& event)
    {
        if (event.isEmpty())
        {
            entries.erase (std::remove_if (entries.begin(), entries.end(), [&] (const auto& entry) { return entry.first == busName; }),
                           entries.end());
            return;
        }

        // One registration of a pair goes for each deregistration: a listener
        // may have asked twice.
        const auto found = std::find (entries.begin(), entries.end(), std::make_pair (busName, event));

        if (found != entries.end())
            entries.erase (found);
    }

    bool Listeners::hears (juce::StringRef event) const
    {
        return std::any_of (entries.begin(), entries.end(), [&] (const auto& entry) { return listenerHears (entry.second, event); });
    }

    //==============================================================================
    bool needsEmbed (const juce::String& owner, const juce::String& embeddedWith, const juce::String& pendingWith)
    {
        // With ":1.5" embedded, another sighting of ":1.5" gives false, while a new owner ":1.9"
        // gives true. An empty owner is no owner at all.
        return owner.isNotEmpty() && owner != embeddedWith && owner != pendingWith;
    }

    //==============================================================================
    juce::uint32 roleFor (juce::AccessibilityRole role) noexcept
    {
        using R = juce::AccessibilityRole;

        // Several framework roles share a number, so the mapping cannot be reversed: tableHeader
        // and column both give 10, group and unspecified both give 39. There is no default case; a
        // value outside the list falls through to 67, unknown, below.
        switch (role)
        {
            case R::button:
                return 43; // push button
            case R::toggleButton:
                return 62;
            case R::radioButton:
                return 44;
            case R::comboBox:
                return 11;
            case R::image:
                return 27;
            case R::slider:
                return 51;
            case R::label:
                return 29;
            case R::staticText:
                return 116; // static
            case R::editableText:
                return 79; // entry
            case R::menuItem:
                return 35;
            case R::menuBar:
                return 34;
            case R::popupMenu:
                return 41;
            case R::table:
                return 55;
            case R::tableHeader:
                return 10; // column header
            case R::column:
                return 10;
            case R::row:
                return 90;
            case R::cell:
                return 56;
            case R::hyperlink:
                return 88; // link
            case R::list:
                return 31;
            case R::listItem:
                return 32;
            case R::tree:
                return 65;
            case R::treeItem:
                return 91;
            case R::progressBar:
                return 42;
            case R::group:
                return 39; // panel
            case R::dialogWindow:
                return 16;
            case R::window:
                return 23; // frame
            case R::scrollBar:
                return 48;
            case R::tooltip:
                return 64;
            case R::splashScreen:
                return 69; // window
            case R::ignored:
                return 67; // unknown
            case R::unspecified:
                return 39; // panel
        }

        return 67;
    }

    // State n is bit n % 32 of word n / 32. Enabled (8) sets bit 8 of the first word, checkable
    // (41) sets bit 9 of the second. Focus comes from in.focused, not from the framework's state
    // object, so the caller must fill it in.
    std::array<juce::uint32, 2> stateWordsFor (const StateInputs& in) noexcept
    {
        // Zeroed first, because set only ever adds bits.
        std::array<juce::uint32, 2> words {};

        const auto set = [&words] (int state, bool condition) {
            if (condition)
                words[(size_t) state / 32] |= (juce::uint32) 1 << (state % 32);
        };

        const auto& s = in.state;
        // The bare names are the State enumerators, the bit numbers; the values after in. are the
        // conditions. One flag drives both enabled and sensitive.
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
        // A value outside the four cases gets an empty name, not a null pointer.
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

    std::vector<juce::AccessibilityActionType> actionsOf (const juce::AccessibilityActions& actions)
    {
        std::vector<juce::AccessibilityActionType> offered;

        // This fixed order decides each action's index. A handler with focus and press gives press
        // at 0 and focus at 1, whichever was added first; reordering the list would renumber the
        // actions clients refer to.
        for (auto type : { juce::AccessibilityActionType::press, juce::AccessibilityActionType::toggle, juce::AccessibilityActionType::focus, juce::AccessibilityActionType::showMenu })
            if (actions.contains (type))
                offered.push_back (type);

        return offered;
    }

    //==============================================================================
    std::pair<int, int> pieceAt (const juce::String& text, int offset, juce::uint32 boundary) noexcept
    {
        const auto length = text.length();

        // Outside the text the piece is empty and sits at the nearer end: for "Gain", offset -1
        // gives (0, 0) and offset 4 gives (4, 4). With empty text every offset ends here.
        if (offset < 0 || offset >= length)
            return { juce::jlimit (0, length, offset), juce::jlimit (0, length, offset) };

        // A single character: offset 2 in "Gain" gives (2, 3). The check above guarantees that
        // offset + 1 is within the text.
        if (boundary == 0)
            return { offset, offset + 1 };

        // Any other boundary value, known or not, takes the whole text, (0, 4) for "Gain".
        return { 0, length };
    }

    const char* roleNameFor (juce::uint32 role) noexcept
    {
        // Takes AT-SPI numbers, not framework roles, so that 75, 33 and 104, which roleFor does
        // not return, can be named too. A role added to roleFor needs its own case here to be read
        // as anything but "unknown".
        switch (role)
        {
            case 75:
                return "application";
            case 23:
                return "frame";
            case 16:
                return "dialog";
            case 69:
                return "window";
            case 34:
                return "menu bar";
            case 41:
                return "popup menu";
            case 33:
                return "menu";
            case 35:
                return "menu item";
            case 43:
                return "push button";
            case 62:
                return "toggle button";
            case 44:
                return "radio button";
            case 29:
                return "label";
            case 116:
                return "static";
            case 79:
                return "entry";
            case 39:
                return "panel";
            case 104:
                return "title bar";
            default:
                return "unknown";
        }
    }
} // namespace platform::atspi
