#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace platform
{
    /** The look of a window's own menu bar and of the menus it opens: the
        framework's, with titles that always fit.

        The framework gives each title its text's width and the bar's height
        besides, whatever room the bar has, so at the window's least width the
        last title is cut. Where the bar is too narrow for that, the room round
        the titles shrinks first, never below what keeps them clearly apart, and
        only then does the font narrow.

        Each menu window the framework makes with this look is handed to
        onMenuWindow: while a menu is open it has the keyboard, so a key that
        must reach the menus' owner (F10, which closes them) is heard there.
    */
    class MenuBarLook final : public juce::LookAndFeel_V4
    {
    public:
        std::function<void (juce::Component& menuWindow)> onMenuWindow;

        /** How a bar's titles fit it: the room round each title and the width
            of the font, as a share of its natural width.
        */
        struct Fit
        {
            int padding;
            float fontWidth;

            bool operator== (const Fit& other) const noexcept { return padding == other.padding && fontWidth == other.fontWidth; }
        };

        /** The fit of `count` titles whose texts are `textWidth` wide together in
            the natural font, in a bar `barWidth` by `barHeight`.
        */
        static Fit fitTitles (int textWidth, int count, int barWidth, int barHeight) noexcept;

        //==============================================================================
        juce::Font getMenuBarFont (juce::MenuBarComponent& bar, int itemIndex, const juce::String& itemText) override;
        int getMenuBarItemWidth (juce::MenuBarComponent& bar, int itemIndex, const juce::String& itemText) override;
        void preparePopupMenuWindow (juce::Component& menuWindow) override;

        /** No drop shadow of the framework's: on Windows it is four more
            top-level windows owned by the menu's, and Wine hands a window that
            owns others to the X window manager, which then closes the menu as
            it opens. On X11 a menu's window type does not depend on it.
        */
        int getMenuWindowFlags() override { return 0; }

    private:
        Fit fitFor (juce::MenuBarComponent& bar);
        juce::Font naturalFont (juce::MenuBarComponent& bar);
    };
} // namespace platform
