/*
 * Checks the table that turns framework roles into AT-SPI's numbers and names, once by a sweep
 * over all framework roles and once against numbers and names written out in full.
 */
#include "platform/accessibility/AtSpiRoles.h"

#include <gtest/gtest.h>

using namespace platform::atspi;

//==============================================================================
TEST (AtSpiRoles, EveryFrameworkRoleHasANamedRole)
{
    // The framework's roles run from the first to unspecified, the last.
    for (int i = 0; i <= (int) juce::AccessibilityRole::unspecified; ++i)
    {
        const auto role = (juce::AccessibilityRole) i;
        const auto* row = roleRowFor (role);
        // Stops the test here, because the next checks read through the row.
        ASSERT_NE (row, nullptr) << "framework role " << i << " has no row";
        // Looks the name up again by the role's number. Two rows that shared a number under
        // different names could not both pass.
        EXPECT_STREQ (roleNameFor (row->role), row->name) << "framework role " << i;

        // Only the framework's "ignored" is AT-SPI's unknown.
        if (role != juce::AccessibilityRole::ignored)
        {
            EXPECT_STRNE (row->name, "unknown") << "framework role " << i;
        }
    }
}

TEST (AtSpiRoles, RolesAndNamesAreTheOnesReadersKnow)
{
    using R = juce::AccessibilityRole;

    // Literal numbers, not the Role constants: a reader gets the bare number, so a constant that
    // moved has to fail here.
    const struct
    {
        R framework;
        juce::uint32 atspi;
        const char* name;
    } cases[] = {
        { R::window, 23, "frame" },
        { R::popupMenu, 41, "popup menu" },
        { R::menuBar, 34, "menu bar" },
        { R::menuItem, 35, "menu item" },
        { R::button, 43, "push button" },
        { R::label, 29, "label" },
        { R::slider, 51, "slider" },
        { R::comboBox, 11, "combo box" },
        { R::image, 27, "image" },
        { R::list, 31, "list" },
        { R::table, 55, "table" },
        { R::progressBar, 42, "progress bar" },
        { R::scrollBar, 48, "scroll bar" },
        { R::tooltip, 64, "tool tip" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ ((juce::uint32) roleFor (c.framework), c.atspi) << c.name;
        EXPECT_STREQ (roleNameFor (roleFor (c.framework)), c.name) << c.name;
    }

    EXPECT_STREQ (roleNameFor (Role::menu), "menu"); // a menu bar's entry
    EXPECT_STREQ (roleNameFor (Role::application), "application");
    // A number outside the table still gets a name, not null.
    EXPECT_STREQ (roleNameFor ((Role) 9999), "unknown");
}
