/*
 * Replays scripted exchanges over a window's size against the SizeRequests rule and compares its
 * answers with tables. Requests the window makes go in through asked(), and reports that come back
 * go in through given() or configured(), which say what to do next. The rule carries state from
 * step to step, so the order of steps matters and each case starts with a new rule. Times are
 * handed in as plain milliseconds, so long waits cost nothing and no window or server takes part.
 */
#include "platform/window/SizeRequests.h"

#include <gtest/gtest.h>

using platform::SizeRequests;
using Answer = SizeRequests::Answer;

namespace
{
    // One step of what happens to the window, and what the rule must answer.
    struct Step
    {
        // Picks the method of the rule that the step calls: asked(), given() or configured().
        enum Kind
        {
            ask, // the window asks for `size`
            given, // the framework reports `size` from outside
            server // the server's own ConfigureNotify with `size`
        } kind;

        juce::Point<int> size;
        // Handed on by `given` steps alone; in the other two kinds the value has no effect.
        bool fits;
        juce::uint32 atMs;
        // For an `ask` step this has to be Answer::take, because asked() gives no answer to
        // compare.
        Answer expected;
        // Compared after `ask` steps too, so a request by itself must not end or begin the imposed
        // state.
        bool imposedAfter;
    };

    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };

    // `fit` keeps the width of `tile` and cuts its height from 747 to 307, while `toolFit` keeps
    // the height of `tool` and cuts its width from 900 to 594. `own` is the size each rule starts
    // with.
    const juce::Point<int> own { 402, 152 }, tile { 1022, 747 }, otherTile { 510, 747 }, fit { 1022, 307 }, tool { 900, 200 }, toolFit { 594, 200 };
} // namespace

TEST (SizeRequests, AskAtMostTwiceAgainstASizeImposedAndOnceMoreWhenItChanges)
{
    // In the first case the tile comes at 10 and at 12 ms and is answered with a request for `fit`
    // both times; at 14 ms it is taken and counts as imposed, which ends the exchange. From then
    // on the same tile through given() asks nothing, while configured() may ask for the earlier
    // size. The restacking case shows the limit on that: asked at 2000, silent at 2500, asked
    // again at 3100. Imposed ends in the second case once the server confirms the size asked for.
    const Case cases[] = {
        { "a tiling window manager: two refused requests, then it takes the tile",
          { { Step::given, tile, false, 10, Answer::askFit, false },
            { Step::ask, fit, true, 10, Answer::take, false },
            { Step::given, tile, false, 12, Answer::askFit, false },
            { Step::ask, fit, true, 12, Answer::take, false },
            { Step::given, tile, false, 14, Answer::take, true },
            // idle: the same tile again and again asks nothing
            { Step::given, tile, false, 5000, Answer::take, true },
            { Step::server, tile, false, 5001, Answer::askEarlier, true } } },
        { "floated again with another size: asked once for the earlier size, granted",
          { { Step::given, tile, false, 10, Answer::askFit, false },
            { Step::ask, fit, true, 10, Answer::take, false },
            { Step::given, tile, false, 12, Answer::askFit, false },
            { Step::ask, fit, true, 12, Answer::take, false },
            { Step::given, tile, false, 14, Answer::take, true },
            { Step::given, fit, true, 3000, Answer::askEarlier, true },
            { Step::ask, own, true, 3000, Answer::take, true },
            { Step::server, own, true, 3001, Answer::take, false } } },
        { "another tile while imposed: one request, refused, and it is taken",
          { { Step::given, tile, false, 10, Answer::askFit, false },
            { Step::ask, fit, true, 10, Answer::take, false },
            { Step::given, tile, false, 12, Answer::askFit, false },
            { Step::ask, fit, true, 12, Answer::take, false },
            { Step::given, tile, false, 14, Answer::take, true },
            { Step::given, otherTile, false, 3000, Answer::askEarlier, true },
            { Step::ask, own, true, 3000, Answer::take, true },
            { Step::given, otherTile, false, 3002, Answer::take, true },
            { Step::given, otherTile, false, 9000, Answer::take, true } } },
        { "restacked while imposed: a cue at most once a second",
          { { Step::given, tile, false, 10, Answer::askFit, false },
            { Step::ask, fit, true, 10, Answer::take, false },
            { Step::given, tile, false, 12, Answer::askFit, false },
            { Step::ask, fit, true, 12, Answer::take, false },
            { Step::given, tile, false, 14, Answer::take, true },
            { Step::server, tile, false, 2000, Answer::askEarlier, true },
            { Step::ask, own, true, 2000, Answer::take, true },
            { Step::given, tile, false, 2001, Answer::take, true },
            { Step::server, tile, false, 2500, Answer::take, true },
            { Step::server, tile, false, 3100, Answer::askEarlier, true } } },
        { "a tool's sizes under a floating window manager: each answered, each granted",
          { { Step::given, tool, false, 10, Answer::askFit, false },
            { Step::ask, toolFit, true, 10, Answer::take, false },
            { Step::server, toolFit, true, 11, Answer::take, false },
            { Step::given, { 300, 600 }, false, 20, Answer::askFit, false },
            { Step::ask, { 602, 600 }, true, 20, Answer::take, false },
            { Step::server, { 602, 600 }, true, 21, Answer::take, false },
            { Step::given, { 1, 1 }, false, 30, Answer::askFit, false },
            { Step::ask, { 306, 128 }, true, 30, Answer::take, false },
            { Step::server, { 306, 128 }, true, 31, Answer::take, false } } },
        { "a late step of the grip is the window manager catching up, not a refusal",
          { { Step::ask, { 502, 177 }, true, 10, Answer::take, false },
            { Step::ask, { 602, 202 }, true, 26, Answer::take, false },
            { Step::given, { 502, 177 }, true, 30, Answer::take, false },
            { Step::given, { 602, 202 }, true, 40, Answer::take, false } } },
        { "a request left unanswered is no refusal",
          { { Step::given, tile, false, 10, Answer::askFit, false },
            { Step::ask, fit, true, 10, Answer::take, false },
            { Step::given, tool, false, 5000, Answer::askFit, false } } },
        { "nothing asked and a size of its own rule given: taken as its own",
          { { Step::given, { 802, 252 }, true, 10, Answer::take, false },
            { Step::given, tile, false, 20, Answer::askFit, false } } },
    };

    for (const auto& c : cases)
    {
        // A new rule for each case, since requests and refusals remembered from one would change
        // the answers in the next.
        SizeRequests rule (own);
        int index = 0;

        for (const auto& step : c.steps)
        {
            // Stays as it is for an `ask` step, so that the comparison below serves all three
            // kinds.
            auto answer = Answer::take;

            if (step.kind == Step::ask)
                rule.asked (step.size, step.atMs);
            else if (step.kind == Step::given)
                answer = rule.given (step.size, step.fits, step.atMs);
            else
                answer = rule.configured (step.size, step.atMs);

            EXPECT_EQ (answer, step.expected) << c.what << ", step " << index;
            // Checked beside the answer because the same answer can go with either state:
            // Answer::take comes both for a granted size and for an imposed one.
            EXPECT_EQ (rule.isImposed(), step.imposedAfter) << c.what << ", step " << index;
            // Counts from zero, so the number in a failure message is the row's place within its
            // case.
            ++index;
        }
    }
}

TEST (SizeRequests, TheEarlierSizeIsTheLastOneGranted)
{
    // Before anything is granted, the earlier size is the one the rule was built with.
    SizeRequests rule ({ 402, 152 });
    EXPECT_EQ (rule.earlierSize (0), juce::Point<int> (402, 152));

    rule.asked ({ 602, 202 }, 10);
    // One millisecond after the request nothing has confirmed it, so 402 by 152 still stands.
    EXPECT_EQ (rule.earlierSize (11), juce::Point<int> (402, 152));
    // The server reports the very size asked for, which makes it the granted one.
    rule.configured ({ 602, 202 }, 12);
    EXPECT_EQ (rule.earlierSize (13), juce::Point<int> (602, 202));

    // A request refused leaves it as it was.
    rule.given ({ 1022, 747 }, false, 20);
    rule.asked ({ 1022, 307 }, 20);
    // The tile comes back in place of the 1022 by 307 asked for at 20 ms, so neither of those
    // sizes replaces 602 by 202.
    rule.given ({ 1022, 747 }, false, 22);
    EXPECT_EQ (rule.earlierSize (23), juce::Point<int> (602, 202));
}
