/*
 * Sizes a menu bar's titles so that they fit the bar, giving up the room between them before
 * narrowing the font. The font and the item width the framework asks for both come from one fit,
 * worked out afresh at each call from the model's titles and the bar's current size. Popup windows
 * get the framework's own preparation first and then go to the callback, where one is set.
 */
#include "platform/menus/MenuBarLook.h"

#include <cmath>

namespace platform
{
    MenuBarLook::Fit MenuBarLook::fitTitles (int textWidth, int count, int barWidth, int barHeight) noexcept
    {
        // The framework's own room is the bar's height; half of it still keeps
        // neighbouring titles further apart than the blanks inside one.
        const auto natural = barHeight;
        const auto least = barHeight / 2;

        if (count <= 0 || textWidth <= 0)
            return { natural, 1.0f };

        const auto roomLeft = barWidth - textWidth;

        if (roomLeft >= count * natural)
            return { natural, 1.0f };

        // For text 200 wide, four titles and a height of 30, a bar of 300 leaves 100: short of 4 *
        // 30, but enough for 4 * 15, so each title gets 25.
        if (roomLeft >= count * least)
            return { roomLeft / count, 1.0f };

        // Each title's width is rounded up: a pixel for each keeps the last in.
        const auto widthForText = juce::jmax (1, barWidth - count * (least + 1));
        // With the same titles in a bar of 240, 240 - 4 * 16 = 176 is left for the text, so the
        // font scales to 0.88.
        return { least, juce::jmin (1.0f, (float) widthForText / (float) textWidth) };
    }

    juce::Font MenuBarLook::naturalFont (juce::MenuBarComponent& bar)
    {
        // The base class is named outright: an unqualified call would reach the override below,
        // which calls this method again without end.
        return LookAndFeel_V4::getMenuBarFont (bar, 0, {});
    }

    MenuBarLook::Fit MenuBarLook::fitFor (juce::MenuBarComponent& bar)
    {
        const auto font = naturalFont (bar);
        auto titles = bar.getModel() != nullptr ? bar.getModel()->getMenuBarNames() : juce::StringArray();
        auto textWidth = 0;

        for (const auto& title : titles)
            textWidth += (int) std::ceil (font.getStringWidthFloat (title));

        return fitTitles (textWidth, titles.size(), bar.getWidth(), bar.getHeight());
    }

    juce::Font MenuBarLook::getMenuBarFont (juce::MenuBarComponent& bar, int, const juce::String&)
    {
        const auto font = naturalFont (bar);
        const auto fit = fitFor (bar);
        return fit.fontWidth < 1.0f ? font.withHorizontalScale (fit.fontWidth) : font;
    }

    int MenuBarLook::getMenuBarItemWidth (juce::MenuBarComponent& bar, int itemIndex, const juce::String& itemText)
    {
        return (int) std::ceil (getMenuBarFont (bar, itemIndex, itemText).getStringWidthFloat (itemText)) + fitFor (bar).padding;
    }

    void MenuBarLook::preparePopupMenuWindow (juce::Component& menuWindow)
    {
        LookAndFeel_V4::preparePopupMenuWindow (menuWindow);

        if (onMenuWindow != nullptr)
            onMenuWindow (menuWindow);
    }
} // namespace platform
