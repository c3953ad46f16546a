#include "platform/menus/BarlessMenus.h"

namespace platform
{
    BarlessMenus::BarlessMenus (juce::DocumentWindow& w, juce::MenuBarModel& b, juce::LookAndFeel& l)
        : window (w),
          bar (b),
          look (l)
    {
    }

    BarlessMenus::~BarlessMenus() = default;

    void BarlessMenus::show (int topLevelMenuIndex)
    {
        const auto names = bar.getMenuBarNames();

        if (! juce::isPositiveAndBelow (topLevelMenuIndex, names.size()))
            return;

        const auto titleBar = window.getTitleBarHeight();
        const auto area = window.localAreaToGlobal (juce::Rectangle<int> (0, 0, window.getWidth(), titleBar).reduced (window.getBorderThickness().getLeft(), 0));

        // Moving from one menu to the next is one use of the menus, as along a
        // bar: the model hears one activation and, once the last menu closes,
        // one deactivation. The menu left behind closes later, and says nothing.
        if (openIndex < 0)
            bar.handleMenuBarActivate (true);
        else
            juce::PopupMenu::dismissAllActiveMenus();

        openIndex = topLevelMenuIndex;
        const auto shown = ++menusShown;

        // Each opens at the same place, so each says which it is.
        const auto items = bar.getMenuForIndex (topLevelMenuIndex, names[topLevelMenuIndex]);
        juce::PopupMenu menu;
        menu.addSectionHeader (names[topLevelMenuIndex]);

        for (juce::PopupMenu::MenuItemIterator it (items); it.next();)
            menu.addItem (it.getItem());

        menu.setLookAndFeel (&look);

        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&keys).withTargetScreenArea (area).withParentComponent (nullptr),
                            [weak = juce::WeakReference<BarlessMenus> (this), topLevelMenuIndex, shown] (int result) {
                                if (auto* self = weak.get())
                                    self->closed (shown, topLevelMenuIndex, result);
                            });
    }

    void BarlessMenus::closed (int shownAs, int topLevelMenuIndex, int result)
    {
        // One closed because the next opened: the use goes on.
        if (shownAs != menusShown)
            return;

        openIndex = -1;
        bar.handleMenuBarActivate (false);

        if (result != 0)
            bar.menuItemSelected (result, topLevelMenuIndex);
    }

    bool BarlessMenus::Keys::keyPressed (const juce::KeyPress& key)
    {
        const auto left = key.isKeyCode (juce::KeyPress::leftKey);

        if (owner.openIndex < 0 || ! (left || key.isKeyCode (juce::KeyPress::rightKey)))
            return false;

        const auto count = owner.bar.getMenuBarNames().size();
        owner.show ((owner.openIndex + (left ? count - 1 : 1)) % count);
        return true;
    }
} // namespace platform
