/*
 * Checks how a shortcut's display text is split into the key names dbusmenu expects.
 */
#include "platform/menus/MenuExport.h"
#include "platform/menus/QuitKey.h"

#include <gtest/gtest.h>

using platform::MenuExport;

//==============================================================================
TEST (MenuExport, ShortcutsAreSpelledAsDbusmenuWantsThem)
{
    struct Case
    {
        // Real keys are described by juce::KeyPress itself, so the splitting is held to the
        // framework's own wording. Empty or blank text must give no keys.
        juce::String description;
        juce::StringArray keys;
    };

    const Case cases[] = {
        { platform::QuitKey::key().getTextDescriptionWithIcons(), { "Control", "q" } },
        { juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0).getTextDescription(), { "Control", "Shift", "a" } },
        { juce::KeyPress ('x', juce::ModifierKeys::altModifier, 0).getTextDescription(), { "Alt", "x" } },
        { "", {} },
        { "   ", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MenuExport::shortcutFor (c.description), c.keys) << c.description;
}
