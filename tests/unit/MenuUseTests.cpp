/*
 * Runs sequences of menu events through MenuUse and checks when they add up to the start or end of
 * a real use. opened() and closed() only note the event and return a delay; decide() then says
 * whether the state changed. No timer runs here: a decide step stands for the delay having passed.
 */
#include "platform/menus/MenuUse.h"

#include <gtest/gtest.h>
#include <vector>

using platform::MenuUse;

//==============================================================================
// Each step: an event for a top-level item (or, with item 0, the moment the
// delay has passed), and what decide() must say then.
TEST (MenuUse, PanelMenuUseIsOneActivationAndOneDeactivationPerRealUse)
{
    enum Kind
    {
        opened,
        closed,
        decide
    };

    struct Step
    {
        Kind kind;
        int item;
        // Compared only on decide steps; the opened and closed rows carry none as a filler.
        std::optional<bool> change;
    };

    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };

    // none is an empty optional, no change to report, and differs from off, which holds false and
    // reports a deactivation.
    const std::optional<bool> none, on (true), off (false);

    const Case cases[] = {
        { "one menu opened and left", { { opened, 1, none }, { decide, 0, on }, { closed, 1, none }, { decide, 0, off } } },
        { "a preload: every menu opened, none closed",
          { { opened, 1, none }, { opened, 2, none }, { opened, 3, none }, { decide, 0, none }, { decide, 0, none } } },
        { "a preload, then a real use",
          { { opened, 1, none }, { opened, 2, none }, { opened, 3, none }, { decide, 0, none }, { opened, 2, none }, { decide, 0, on }, { closed, 2, none }, { decide, 0, off } } },
        { "moving along the bar, the old one closed first (vala-panel)",
          { { opened, 1, none }, { decide, 0, on }, { closed, 1, none }, { opened, 2, none }, { decide, 0, none }, { closed, 2, none }, { decide, 0, off } } },
        { "moving along the bar, the new one opened first (Plasma)",
          { { opened, 1, none }, { decide, 0, on }, { opened, 2, none }, { decide, 0, none }, { closed, 1, none }, { decide, 0, none }, { closed, 2, none }, { decide, 0, off } } },
        { "opened and closed again before the delay", { { opened, 1, none }, { closed, 1, none }, { decide, 0, none } } },
        { "a close of a menu never seen opening", { { closed, 4, none }, { decide, 0, none } } },
    };

    for (const auto& c : cases)
    {
        // A fresh MenuUse for each case, so menus left open by a preload row do not carry over
        // into the next.
        MenuUse use;
        int step = 0;

        for (const auto& s : c.steps)
        {
            // Counted from 1 for the failure message, which names the step within its row.
            ++step;

            if (s.kind == opened)
                EXPECT_EQ (use.opened (s.item), MenuUse::openedDelayMs);
            else if (s.kind == closed)
                EXPECT_EQ (use.closed (s.item), MenuUse::closedDelayMs);
            else
                EXPECT_EQ (use.decide(), s.change) << c.what << ", step " << step;
        }
    }
}
