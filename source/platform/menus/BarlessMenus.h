#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{
    //==============================================================================
    /** A bar's menus opened one at a time as popups under a window's title bar,
        for the keyboard while the window shows no bar of its own (the desktop's
        panel has the menus, and may offer no key that opens them).

        Every menu opens at the same place, so each is headed by its title.
        Left and Right go round the menus as along a bar: an open menu hands
        the keys it has no use for to the component it is attached to, and
        this attaches them to one of its own that moves them along. The bar's
        model is told as for its own bar: one activation for a use of the
        menus, however many it moves through, one deactivation when the last
        closes, and the pick.
    */
    class BarlessMenus final
    {
    public:
        /** The look is the bar's, and must outlive this. */
        BarlessMenus (juce::DocumentWindow& window, juce::MenuBarModel& bar, juce::LookAndFeel& look);
        ~BarlessMenus();

        /** Opens one of the bar's menus; nothing for an index it does not have. */
        void show (int topLevelMenuIndex);

    private:
        // The component the open menu is attached to, which hears the keys it
        // does not use.
        struct Keys final : public juce::Component
        {
            explicit Keys (BarlessMenus& o)
                : owner (o)
            {
            }
            bool keyPressed (const juce::KeyPress& key) override;
            BarlessMenus& owner;
        };

        void closed (int shownAs, int topLevelMenuIndex, int result);

        juce::DocumentWindow& window;
        juce::MenuBarModel& bar;
        juce::LookAndFeel& look;
        Keys keys { *this };
        int openIndex = -1; // the menu open now, or none
        int menusShown = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (BarlessMenus)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarlessMenus)
    };
} // namespace platform
