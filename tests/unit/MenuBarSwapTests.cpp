#include "platform/menus/MenuBarSwap.h"

#include <gtest/gtest.h>

using platform::MenuBarSwap;

// A window manager busy with an older request can answer it up to seconds
// after the bar went or came back: until lateAnswerMs such a size is undone,
// the user's own size never is, and a face still as laid out needs nothing.
TEST (MenuBarSwap, ALateSizeIsUndoneForTwoSecondsButNeverTheUsersOwn)
{
    using Late = MenuBarSwap::LateSize;

    const struct
    {
        const char* what;
        juce::uint32 msSinceSwap;
        bool madeByUser, faceAsLaidOut;
        Late answer;
    } cases[] = {
        { "a prompt window manager's echo of an older size", 50, false, false, Late::layOutAgain },
        { "a slow one, half a second late", 500, false, false, Late::layOutAgain },
        { "a slower one, a second and a half late", 1500, false, false, Late::layOutAgain },
        { "at the end of the two seconds", 2000, false, false, Late::layOutAgain },
        { "after them: a size of its own", 2001, false, false, Late::stopWatching },
        { "the user's drag of the grip at once", 50, true, false, Late::stopWatching },
        { "the user's drag later on", 900, true, true, Late::stopWatching },
        { "a move, or a size that is already the laid-out one", 500, false, true, Late::leave },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MenuBarSwap::answerFor (c.msSinceSwap, c.madeByUser, c.faceAsLaidOut), c.answer) << c.what;
}
