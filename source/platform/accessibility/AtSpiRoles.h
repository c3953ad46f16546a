#pragma once

#include "platform/accessibility/AtSpiConstants.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform::atspi
{
    //==============================================================================
    /** One row of the role table: a framework role, the AT-SPI role it is given
        and that role's name as readers read it ("menu bar").
    */
    struct RoleRow
    {
        juce::AccessibilityRole framework;
        Role role;
        const char* name;
    };

    /** The row for a framework role; nullptr for one the table lacks. */
    const RoleRow* roleRowFor (juce::AccessibilityRole role) noexcept;

    /** AT-SPI's role for a framework role. A top-level window is a frame. */
    Role roleFor (juce::AccessibilityRole role) noexcept;

    /** The role's name as AT-SPI readers read it: every role in the table, and
        the two the bridge gives of its own (the application, a menu bar's
        entry as a menu); "unknown" for any other.
    */
    const char* roleNameFor (Role role) noexcept;
} // namespace platform::atspi
