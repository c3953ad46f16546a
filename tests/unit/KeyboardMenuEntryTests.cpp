/*
 * Plays modifier changes and key presses into platform::AltTap as plain calls, with no window or
 * message loop, and asks opensMenus about single key presses.
 */
#include "platform/menus/KeyboardMenuEntry.h"

#include <gtest/gtest.h>

using juce::ModifierKeys;

TEST (AltTap, OnlyAltDownAndUpAloneIsATap)
{
    constexpr auto none = 0;
    constexpr auto alt = ModifierKeys::altModifier;
    constexpr auto shift = ModifierKeys::shiftModifier;
    constexpr auto ctrl = ModifierKeys::ctrlModifier;
    constexpr auto button = ModifierKeys::leftButtonModifier;
    // The other step values are ModifierKeys flags, none of them negative, so -1 cannot be
    // mistaken for a modifier state.
    constexpr auto key = -1; // another key pressed

    const struct
    {
        const char* what;
        std::vector<int> steps;
        bool tapped;
    } cases[] = {
        { "Alt down, up", { alt, none }, true },
        { "twice", { alt, none, alt, none }, true },
        { "with a key between (Alt+X)", { alt, key, none }, false },
        { "with Shift joining (Alt+Shift)", { alt, alt | shift, alt, none }, false },
        { "Alt joining Ctrl", { ctrl, ctrl | alt, ctrl, none }, false },
        { "with a click between (a window manager's Alt+drag)", { alt, alt | button, alt, none }, false },
        { "pressed while a button is held", { button, button | alt, button, none }, false },
        { "Shift alone", { shift, none }, false },
        { "Alt up without a down seen", { none }, false },
    };

    for (const auto& c : cases)
    {
        platform::AltTap tap;
        auto tapped = false;

        for (auto step : c.steps)
        {
            // Only modifier steps give an answer, so tapped ends as the answer to the last one,
            // which in every row is the release to none. In the Alt+Shift row that last change is
            // Alt to none, just as in a plain tap, and only the Shift before it makes the answer
            // false.
            if (step == key)
                tap.otherKeyPressed();
            else
                tapped = tap.modifiersChanged (ModifierKeys (step));
        }

        EXPECT_EQ (tapped, c.tapped) << c.what;
    }
}

TEST (KeyboardMenuEntry, F10AloneOpensTheMenus)
{
    using juce::KeyPress;

    EXPECT_TRUE (platform::KeyboardMenuEntry::opensMenus (KeyPress (KeyPress::F10Key)));
    EXPECT_FALSE (platform::KeyboardMenuEntry::opensMenus (KeyPress (KeyPress::F10Key, ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (platform::KeyboardMenuEntry::opensMenus (KeyPress (KeyPress::F9Key)));
    EXPECT_FALSE (platform::KeyboardMenuEntry::opensMenus (KeyPress (KeyPress::escapeKey)));
}
