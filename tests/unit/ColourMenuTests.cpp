/*
 * Checks the menu model without opening a menu: it is asked for its menus as a menu bar would ask,
 * and picks are handed to it by direct call. Helpers flatten each popup menu into plain values
 * that can be compared. A pick is judged by the two public colours it leaves behind and by the
 * line it logs, which is captured so that the test can read it.
 */
#include "clock/DemoMenuBar.h"
#include "support/CapturedOutput.h"

#include <gtest/gtest.h>

namespace
{
    struct MenuItemFacts
    {
        int itemID;
        juce::String text;
        bool enabled, ticked;
    };

    // Visits the top level only, as the iterator does not enter submenus unless told to. The facts
    // are copied out, so the result stays valid after a temporary menu is gone.
    std::vector<MenuItemFacts> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuItemFacts> items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            items.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked });
        }

        return items;
    }

    std::vector<juce::String> textsOf (const juce::PopupMenu& menu)
    {
        std::vector<juce::String> texts;

        for (const auto& item : itemsOf (menu))
            texts.push_back (item.text);

        return texts;
    }
} // namespace

TEST (ColourMenu, NamesTheTwoMenusInOrderEveryTime)
{
    DemoMenuBar model;

    // Asking repeatedly must neither add to the list nor reorder it.
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ (model.getMenuBarNames(), juce::StringArray ({ "Time Colour", "Back Colour" }));
}

TEST (ColourMenu, MenusDependOnTheIndexAloneAndOfferEnabledUntickedItems)
{
    DemoMenuBar model;
    const std::vector<juce::String> timeItems { "Green", "Red", "Blue" };
    const std::vector<juce::String> backItems { "Black", "White", "Grey" };

    // The name is varied against the index on purpose: index 0 with "Back Colour" must still give
    // the time colours.
    for (const auto* name : { "Time Colour", "Back Colour", "", "Anything" })
    {
        EXPECT_EQ (textsOf (model.getMenuForIndex (0, name)), timeItems) << name;
        EXPECT_EQ (textsOf (model.getMenuForIndex (1, name)), backItems) << name;

        for (auto index : { 0, 1 })
        {
            const auto items = itemsOf (model.getMenuForIndex (index, name));
            ASSERT_EQ (items.size(), 3u);

            // IDs are the position plus one, since the framework keeps 0 for a menu dismissed
            // without a choice. The picks further down rely on this numbering.
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_EQ (items[(size_t) i].itemID, i + 1);
                EXPECT_TRUE (items[(size_t) i].enabled);
                EXPECT_FALSE (items[(size_t) i].ticked);
            }
        }

        // An index without a menu gives an empty one.
        for (auto index : { 2, -1, 100 })
            EXPECT_TRUE (itemsOf (model.getMenuForIndex (index, name)).empty()) << index;
    }
}

TEST (ColourMenu, EachPickSetsItsColourAndLogsItsID)
{
    struct Case
    {
        int menuIndex, itemID;
        juce::uint32 expectedTime, expectedBack;
    };

    // Each pick starts from red on white, so that "Green" and "Black" show too.
    const juce::uint32 red = 0xffff0000, white = 0xfff5f5f5;
    // The menu index selects which colour may change, and the other must keep its starting value.
    // Grey on the back menu is fully transparent, 0x00000000, not a grey shade.
    const Case cases[] = {
        { 0, 1, 0xff228b22, white },
        { 0, 2, 0xffff0000, white },
        { 0, 3, 0xff4169e1, white },
        { 1, 1, red, 0xff000000 },
        { 1, 2, red, 0xfff5f5f5 },
        { 1, 3, red, 0x00000000 },
        // outside the table: no colour changes, but the pick is still logged
        { 0, 0, red, white },
        { 0, 4, red, white },
        { 1, 0, red, white },
        { 1, 4, red, white },
        { 2, 1, red, white },
        { -1, 2, red, white },
        { 0, -3, red, white },
    };

    for (const auto& c : cases)
    {
        // A new model for each row keeps one pick from colouring the next.
        DemoMenuBar model;
        model.timeColour = juce::Colour (red);
        model.backColour = juce::Colour (white);

        // Must exist before the pick to catch its line, and ends with the row, so the text
        // compared below holds that one line only.
        const test::CapturedOutput output;
        model.menuItemSelected (c.itemID, c.menuIndex);

        const auto context = "menu " + std::to_string (c.menuIndex) + ", item " + std::to_string (c.itemID);
        EXPECT_EQ (model.timeColour.getARGB(), c.expectedTime) << context;
        EXPECT_EQ (model.backColour.getARGB(), c.expectedBack) << context;
        EXPECT_EQ (output.text(), "Menu item with ID " + std::to_string (c.itemID) + " selected\n") << context;
        // The line has to be flushed by the pick itself, but more than one flush is allowed.
        EXPECT_GE (output.flushes(), 1) << context;
    }
}

TEST (ColourMenu, PickingTheSameItemTwiceSetsItTwiceAndLogsTwice)
{
    DemoMenuBar model;
    const test::CapturedOutput output;

    // The second pick is neither skipped as unchanged nor taken as a toggle: the colour stays red
    // and a second line appears.
    model.menuItemSelected (2, 0);
    model.menuItemSelected (2, 0);

    EXPECT_EQ (model.timeColour, juce::Colours::red);
    EXPECT_EQ (output.text(), "Menu item with ID 2 selected\nMenu item with ID 2 selected\n");
}
