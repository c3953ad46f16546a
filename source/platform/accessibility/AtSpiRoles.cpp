/*
 * Translates framework roles into AT-SPI roles, and AT-SPI roles into the names readers are given,
 * from two constant tables. roleRowFor searches by framework role and roleFor builds on it;
 * roleNameFor searches the same table by AT-SPI role, then turns to the bridge's own roles.
 * Nothing here changes at run time, so calls may come in any order.
 */
#include "platform/accessibility/AtSpiRoles.h"

namespace platform::atspi
{
    namespace
    {
        using R = juce::AccessibilityRole;

        // Every framework role, with the role GTK's and Qt's bridges give the
        // widget it stands for, and that role's name as ATK and at-spi2-core
        // spell it.
        constexpr RoleRow roleTable[] = {
            { R::button, Role::pushButton, "push button" },
            { R::toggleButton, Role::toggleButton, "toggle button" },
            { R::radioButton, Role::radioButton, "radio button" },
            { R::comboBox, Role::comboBox, "combo box" },
            { R::image, Role::image, "image" },
            { R::slider, Role::slider, "slider" },
            { R::label, Role::label, "label" },
            { R::staticText, Role::staticText, "static" },
            { R::editableText, Role::entry, "entry" },
            { R::menuItem, Role::menuItem, "menu item" },
            { R::menuBar, Role::menuBar, "menu bar" },
            { R::popupMenu, Role::popupMenu, "popup menu" },
            { R::table, Role::table, "table" },
            { R::tableHeader, Role::columnHeader, "column header" },
            { R::column, Role::columnHeader, "column header" },
            { R::row, Role::tableRow, "table row" },
            { R::cell, Role::tableCell, "table cell" },
            { R::hyperlink, Role::link, "link" },
            { R::list, Role::list, "list" },
            { R::listItem, Role::listItem, "list item" },
            { R::tree, Role::tree, "tree" },
            { R::treeItem, Role::treeItem, "tree item" },
            { R::progressBar, Role::progressBar, "progress bar" },
            { R::group, Role::panel, "panel" },
            { R::dialogWindow, Role::dialog, "dialog" },
            { R::window, Role::frame, "frame" },
            { R::scrollBar, Role::scrollBar, "scroll bar" },
            { R::tooltip, Role::toolTip, "tool tip" },
            { R::splashScreen, Role::window, "window" },
            { R::ignored, Role::unknown, "unknown" },
            { R::unspecified, Role::panel, "panel" },
        };

        // The roles the bridge gives of its own, that no framework role has.
        constexpr std::pair<Role, const char*> bridgeRoles[] = {
            { Role::application, "application" },
            { Role::menu, "menu" },
        };
    } // namespace

    const RoleRow* roleRowFor (juce::AccessibilityRole role) noexcept
    {
        // Each framework role heads one row, so the first match is the only one. The pointer
        // returned is into the constant table and stays valid.
        for (const auto& row : roleTable)
            if (row.framework == role)
                return &row;

        return nullptr;
    }

    Role roleFor (juce::AccessibilityRole role) noexcept
    {
        const auto* row = roleRowFor (role);
        // A role without a row comes out the same as R::ignored, as unknown; a caller that has to
        // tell them apart can ask roleRowFor.
        return row != nullptr ? row->role : Role::unknown;
    }

    const char* roleNameFor (Role role) noexcept
    {
        // Several framework roles can share an AT-SPI role, and the first row wins: Role::panel
        // stops at the group row and does not reach the unspecified one. Rows that share a role
        // must therefore carry the same name.
        for (const auto& row : roleTable)
            if (row.role == role)
                return row.name;

        // Role::menu, for instance, matches no row above and gets its name here.
        for (const auto& [bridgeRole, name] : bridgeRoles)
            if (bridgeRole == role)
                return name;

        return "unknown";
    }
} // namespace platform::atspi
