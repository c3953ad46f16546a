/*
 * Checks with a table how menu titles are fitted into a bar's width.
 */
#include "platform/menus/MenuBarLook.h"

#include <gtest/gtest.h>

TEST (MenuBarLook, TitlesGiveUpTheirRoomFirstThenTheirFontsWidth)
{
    using Fit = platform::MenuBarLook::Fit;

    // Padding is the spare width shared among the titles, between 12 and the 24 asked for: (304 -
    // 250) / 3 is 18. At 291 the share would be 4, so it stays 12 and the font narrows.
    const struct
    {
        const char* what;
        int textWidth, count, barWidth;
        Fit fit;
    } cases[] = {
        { "room for the framework's own padding", 200, 3, 304, { 24, 1.0f } },
        { "just room for it", 232, 3, 304, { 24, 1.0f } },
        { "less: the room shared out", 250, 3, 304, { 18, 1.0f } },
        { "half the padding left", 268, 3, 304, { 12, 1.0f } },
        { "less still: a narrower font", 291, 3, 304, { 12, 265.0f / 291.0f } },
        { "no titles", 0, 0, 304, { 24, 1.0f } },
    };

    for (const auto& c : cases)
    {
        const auto fit = platform::MenuBarLook::fitTitles (c.textWidth, c.count, c.barWidth, 24);
        EXPECT_EQ (fit.padding, c.fit.padding) << c.what;
        EXPECT_FLOAT_EQ (fit.fontWidth, c.fit.fontWidth) << c.what;
    }
}
