/*
 * One table of colours both fills the two menus and decides what a choice does, so a new row needs
 * no other code. A choice sets one of the two public colours, is logged, and ends by giving
 * keyboard focus back.
 */
#include "clock/DemoMenuBar.h"

#include "clock/LogLine.h"

namespace
{
    // These values are positions in the list from getMenuBarNames(), so both must keep the same
    // order.
    enum MenuIndex
    {
        timeColourMenu = 0,
        backColourMenu = 1
    };

    struct ColourItem
    {
        int menuIndex;
        // Unique only within its menu: ID 2 is Red in menu 0 but White in menu 1. Never 0, which
        // PopupMenu reserves for no choice.
        int itemID;
        const char* text;
        juce::Colour colour;
    };

    // The texts are plainer than the colours: "Grey" really is transparent, so the
    // window's own background shows through the face.
    const ColourItem colourItems[] = {
        { timeColourMenu, 1, "Green", juce::Colours::forestgreen },
        { timeColourMenu, 2, "Red", juce::Colours::red },
        { timeColourMenu, 3, "Blue", juce::Colours::royalblue },
        { backColourMenu, 1, "Black", juce::Colours::black },
        { backColourMenu, 2, "White", juce::Colours::whitesmoke },
        { backColourMenu, 3, "Grey", juce::Colours::transparentBlack },
    };
} // namespace

DemoMenuBar::~DemoMenuBar() = default;

//==============================================================================
juce::StringArray DemoMenuBar::getMenuBarNames()
{
    return { "Time Colour", "Back Colour" };
}

juce::PopupMenu DemoMenuBar::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    juce::PopupMenu menu;

    for (const auto& item : colourItems)
        if (item.menuIndex == topLevelMenuIndex)
            menu.addItem (item.itemID, item.text, true, false);

    return menu;
}

void DemoMenuBar::menuItemSelected (int menuItemID, int topLevelMenuIndex)
{
    for (const auto& item : colourItems)
    {
        if (item.menuIndex == topLevelMenuIndex && item.itemID == menuItemID)
        {
            (topLevelMenuIndex == timeColourMenu ? timeColour : backColour) = item.colour;
            break;
        }
    }

    // Reached even when no row matched and both colours stayed as they were.
    writeLogLine ("Menu item with ID " + juce::String (menuItemID) + " selected");

    // The face drops all focus when the bar opens, so it is restored here.
    if (previousFocus != nullptr)
        previousFocus->grabKeyboardFocus();
}
