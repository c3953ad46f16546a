#include "clock/MainComponent.h"
#include "support/CapturedOutput.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
    juce::Image render (MainComponent& face)
    {
        juce::Image image (juce::Image::ARGB, face.getWidth(), face.getHeight(), true);
        juce::Graphics g (image);
        face.paintEntireComponent (g, true);
        return image;
    }

    juce::uint32 argbAt (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getARGB();
    }
} // namespace

TEST (ClockFace, TimeTextIsTwentyFourHourWithoutALeadingZero)
{
    struct Case
    {
        int hours, minutes, seconds;
        const char* expected;
    };

    const Case cases[] = {
        { 0, 0, 0, "0:00:00" },
        { 9, 5, 7, "9:05:07" },
        { 23, 59, 59, "23:59:59" },
        { 12, 0, 0, "12:00:00" },
        { 13, 10, 9, "13:10:09" },
        { 10, 59, 0, "10:59:00" },
    };

    for (const auto& c : cases)
    {
        const juce::Time time (2026, 11, 22, c.hours, c.minutes, c.seconds, 999, true);
        EXPECT_EQ (MainComponent::timeText (time), c.expected);
    }
}

TEST (ClockFace, TicksAreArmedForJustAfterTheNextWholeSecond)
{
    struct Case
    {
        juce::int64 now;
        int expectedDelay;
    };

    const auto lead = MainComponent::tickLeadMs;
    const juce::int64 second = 1'790'000'000'000; // a whole second of wall-clock time

    const Case cases[] = {
        { second, 1000 - lead }, // exactly on a boundary: the next one
        { second + 1, 999 - lead }, // just after a boundary
        { second + 500, 500 - lead },
        { second + 1000 - lead - 1, 1 }, // the timer is due in a millisecond
        { second + 1000 - lead, 1 }, // too late to arm ahead: at once, then wait
        { second + 999, 1 }, // just before a boundary
        { 0, 1000 - lead }, // the epoch itself
        { -1, 1 }, // a clock set before 1970
        { -1000, 1000 - lead },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MainComponent::msUntilNextTick (c.now), c.expectedDelay) << c.now;
}

TEST (ClockFace, ATickJustBeforeItsSecondWaitsItOutAndOneEarlierArmsAgain)
{
    using Action = MainComponent::TickAction;
    const juce::int64 boundary = 1'790'000'000'000;
    const auto lead = MainComponent::tickLeadMs;

    const struct
    {
        juce::int64 now;
        Action expected;
    } cases[] = {
        { boundary - lead, Action::waitThenPaint }, // a punctual timer
        { boundary - lead - 1, Action::waitThenPaint }, // a reading a millisecond behind
        { boundary - 1, Action::waitThenPaint },
        { boundary - lead - 2, Action::rearm },
        { boundary - 900, Action::rearm },
        { boundary, Action::paint },
        { boundary + 3, Action::paint }, // a late timer paints at once
        { boundary - 5000, Action::paint }, // the clock was set back
    };

    for (const auto& c : cases)
        EXPECT_EQ (MainComponent::tickActionFor (c.now, boundary), c.expected) << c.now - boundary;
}

TEST (ClockFace, OnlyATickThatCameOnTimeKeepsTheTimerRunningOnceASecond)
{
    const juce::int64 boundary = 1'790'000'000'000;
    const auto lead = MainComponent::tickLeadMs;
    const auto late = MainComponent::maxTickLateMs;

    const struct
    {
        juce::int64 firedAt;
        bool onTime;
    } cases[] = {
        { boundary - lead, true },
        { boundary - lead - 1, true },
        { boundary - lead - 2, false },
        { boundary, true },
        { boundary + late, true },
        { boundary + late + 1, false }, // drifted: armed afresh
        { boundary + 400, false }, // a busy machine
        { boundary - 3'600'000, false }, // the clock was set forward
    };

    for (const auto& c : cases)
        EXPECT_EQ (MainComponent::isOnTime (c.firedAt, boundary), c.onTime) << c.firedAt - boundary;
}

TEST (ClockFace, ATickThatComesBeforeItsSecondWaitsForIt)
{
    const juce::int64 boundary = 1'790'000'000'000;

    const struct
    {
        juce::int64 now;
        bool early;
    } cases[] = {
        { boundary - 1, true }, // the timer ran ahead of the wall clock
        { boundary - 999, true },
        { boundary - 1000, true }, // still within the second it was armed in
        { boundary, false },
        { boundary + 300, false }, // late: the machine was busy
        { boundary - 5000, false }, // the clock was set back: show the new time
        { boundary + 86'400'000, false }, // or forward
    };

    for (const auto& c : cases)
        EXPECT_EQ (MainComponent::isBeforeTick (c.now, boundary), c.early) << c.now - boundary;
}

TEST (ClockFace, GeometryFollowsTheHeight)
{
    struct Case
    {
        int width, height;
        int frameWidth, inset;
        juce::Rectangle<float> face;
        float cornerSize, fontHeight;
        juce::Rectangle<float> textArea;
    };

    const Case cases[] = {
        { 400, 100, 6, 3, { 3, 3, 394, 94 }, 9.4f, 66.666664f, { 0, 6, 400, 100 } },
        { 116, 29, 1, 0, { 0, 0, 115, 28 }, 2.8f, 19.333334f, { 0, 1, 116, 29 } },
        { 56, 14, 0, 0, { 0, 0, 56, 14 }, 1.4f, 9.333333f, { 0, 0, 56, 14 } },
        { 0, 0, 0, 0, { 0, 0, 0, 0 }, 0.0f, 0.0f, { 0, 0, 0, 0 } },
        // painted before the size rule has had its say: the actual width counts
        { 500, 150, 10, 5, { 5, 5, 490, 140 }, 14.0f, 100.0f, { 0, 10, 500, 150 } },
    };

    for (const auto& c : cases)
    {
        const auto g = MainComponent::geometryFor (c.width, c.height);
        const auto context = std::to_string (c.width) + "x" + std::to_string (c.height);

        EXPECT_EQ (g.frameWidth, c.frameWidth) << context;
        EXPECT_EQ (g.inset, c.inset) << context;
        EXPECT_EQ (g.face, c.face) << context;
        EXPECT_FLOAT_EQ (g.cornerSize, c.cornerSize) << context;
        EXPECT_FLOAT_EQ (g.fontHeight, c.fontHeight) << context;
        EXPECT_FLOAT_EQ (g.outlineThickness, (float) c.frameWidth) << context;
        EXPECT_EQ (g.textArea, c.textArea) << context;
    }
}

TEST (ClockFace, StartsAt400By100AndDrawsTheLargestFourToOneCentredInAnyShape)
{
    MainComponent face;
    EXPECT_EQ (face.getBounds(), juce::Rectangle<int> (0, 0, 400, 100));

    // A size forced on it stays: its window decides what to ask for.
    face.setBounds (7, 9, 500, 150);
    EXPECT_EQ (face.getBounds(), juce::Rectangle<int> (7, 9, 500, 150));

    struct Case
    {
        juce::Rectangle<int> area, face;
    };

    const Case cases[] = {
        { { 0, 0, 400, 100 }, { 0, 0, 400, 100 } },
        { { 0, 0, 1020, 695 }, { 0, 220, 1020, 255 } }, // dwm's tile on 1024 x 768: a band above and below
        { { 0, 0, 508, 695 }, { 0, 284, 508, 127 } }, // half of bspwm's screen
        { { 0, 0, 900, 100 }, { 250, 0, 400, 100 } }, // too wide: room left and right
        { { 5, 7, 3, 1 }, { 6, 7, 0, 0 } },
        { { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MainComponent::faceArea (c.area), c.face) << c.area.toString();
}

TEST (ClockFace, SizeRuleKeepsFourToOneWithinTheLimits)
{
    using Limits = MainComponent::SizeLimits;

    struct Case
    {
        int requested;
        Limits limits;
        int expected;
    };

    const Limits window { 126, 76, 1278, 748 }; // a 128 px minimum window on a 1280 x 800 desktop

    const Case cases[] = {
        { 100, window, 100 },
        { 76, window, 76 },
        { 75, window, 76 }, // below the window's minimum
        { 10, window, 76 }, // a face under 15 px
        { 0, window, 76 },
        { -5, window, 76 },
        { 319, window, 319 }, // 4 x 319 = 1276 still fits
        { 320, window, 319 },
        { 748, window, 319 }, // the width decides before the height does
        { 1'000'000, window, 319 },
        { 200, { 400, 20, 32767, 32767 }, 200 },
        { 50, { 401, 20, 32767, 32767 }, 101 }, // the minimum width, rounded up to 4:1
        { 30'000, { 0, 0, 32767, 32767 }, 8191 }, // X's largest window
        { 500, { 0, 0, 32767, 100 }, 100 },
        { 50, { 2000, 2000, 400, 400 }, 100 }, // limits that cannot all hold: the maximum wins
        { 50, { 0, 0, -10, -10 }, 0 }, // a frame larger than the window's maximum
    };

    for (const auto& c : cases)
        EXPECT_EQ (MainComponent::heightWithin (c.requested, c.limits), c.expected)
            << c.requested << " within " << c.limits.minimumWidth << "x" << c.limits.minimumHeight
            << " .. " << c.limits.maximumWidth << "x" << c.limits.maximumHeight;

    // The room from the window's own place to the usable area's far edge,
    // never less than the least size.
    const juce::Range<int> area (0, 1024);
    EXPECT_EQ (MainComponent::roomWithin (0, area, 306), 1024);
    EXPECT_EQ (MainComponent::roomWithin (431, area, 306), 593);
    EXPECT_EQ (MainComponent::roomWithin (900, area, 306), 306);
    EXPECT_EQ (MainComponent::roomWithin (-50, area, 306), 1024);
}

TEST (ClockFace, PaintsOutlineFillAndTimeInTheModelsColours)
{
    MainComponent face;
    auto& model = face.getMenuBar();

    struct Case
    {
        const char* name;
        int menuIndex, itemID;
        juce::uint32 outline, fill;
    };

    // Picks accumulate, as they do for a user.
    const Case cases[] = {
        { "at start", -1, 0, 0xff228b22, 0xff000000 },
        { "Red", 0, 2, 0xffff0000, 0xff000000 },
        { "White", 1, 2, 0xffff0000, 0xfff5f5f5 },
        { "Blue", 0, 3, 0xff4169e1, 0xfff5f5f5 },
        { "Grey", 1, 3, 0xff4169e1, 0x00000000 },
    };

    for (const auto& c : cases)
    {
        if (c.menuIndex >= 0)
        {
            const test::CapturedOutput quiet;
            model.menuItemSelected (c.itemID, c.menuIndex);
        }

        const auto image = render (face);

        // On the outline: the middle of the top edge and of the left edge.
        EXPECT_EQ (argbAt (image, 200, 3), c.outline) << c.name;
        EXPECT_EQ (argbAt (image, 3, 50), c.outline) << c.name;

        // Inside the frame, away from the text.
        EXPECT_EQ (argbAt (image, 30, 50), c.fill) << c.name;
        EXPECT_EQ (argbAt (image, 370, 20), c.fill) << c.name;

        // Outside the rounded corner nothing is drawn at all.
        EXPECT_EQ (argbAt (image, 0, 0), 0u) << c.name;

        // The text is drawn in the time colour, in the middle band of the face.
        int textPixels = 0;
        for (int y = 20; y < 90; ++y)
            for (int x = 60; x < 340; ++x)
                if (argbAt (image, x, y) == c.outline)
                    ++textPixels;

        EXPECT_GT (textPixels, 500) << c.name;
    }
}

TEST (ClockFace, TextIsCentredBelowTheMiddleByTheFrameWidth)
{
    MainComponent face;
    face.getMenuBar().backColour = juce::Colours::transparentBlack;
    const auto image = render (face);

    // Bounds of the text's pixels, inside the outline.
    int top = image.getHeight(), bottom = -1, left = image.getWidth(), right = -1;
    for (int y = 8; y < 92; ++y)
        for (int x = 8; x < 392; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128)
            {
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }

    ASSERT_GE (bottom, 0) << "no text was drawn";
    EXPECT_NEAR ((left + right) / 2.0, 200.0, 6.0);
    EXPECT_GT ((top + bottom) / 2.0, 50.0);
}

TEST (ClockFace, EachTickReArmsTheTimerFromTheWallClock)
{
    MainComponent face;

    for (int tick = 0; tick < 3; ++tick)
    {
        const auto before = MainComponent::msUntilNextTick (juce::Time::currentTimeMillis());
        face.timerCallback();
        const auto interval = face.getTimerInterval();

        // Read on either side of the tick: the timer must have been armed from a
        // reading taken between the two (allowing for a second boundary between).
        const auto after = MainComponent::msUntilNextTick (juce::Time::currentTimeMillis());
        // (Or once a second from here, when the call happened to land on time.)
        const bool between = (interval <= before && interval >= after) || before < after || interval == 1000;
        EXPECT_TRUE (between) << before << " " << interval << " " << after;
        EXPECT_GT (interval, 0);
        EXPECT_LE (interval, 1000);
    }
}

//==============================================================================
namespace
{
    // Sits behind the face on a real window and counts how often the face's area
    // is painted, and what the face looked like then.
    struct PaintProbe final : public juce::Component
    {
        PaintProbe()
        {
            addAndMakeVisible (face);
            setSize (face.getWidth(), face.getHeight());
        }

        void paintOverChildren (juce::Graphics&) override { ++paints; }

        MainComponent face;
        int paints = 0;
    };
} // namespace

// The face on a real window, with its own timer stopped so that the test decides
// when it ticks, and left until the framework's first paints are done.
class ClockFaceOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        probe.addToDesktop (0);
        probe.setVisible (true);
        probe.face.stopTimer();

        ASSERT_TRUE (test::pumpUntil ([&] { return probe.paints > 0; }));
        test::pumpMessages (200);
        settled = probe.paints;
    }

    // As the face's timer would: not before the second it was armed for.
    void tickWhenDue()
    {
        ASSERT_TRUE (test::pumpUntil ([&] { return juce::Time::currentTimeMillis() >= probe.face.getTickBoundary(); }, 2000));
        settled = probe.paints;
        probe.face.timerCallback();
        probe.face.stopTimer();
    }

    PaintProbe probe;
    int settled = 0;
};

TEST_F (ClockFaceOnScreen, AColourPickShowsAtTheNextTickNotAtOnce)
{
    {
        const test::CapturedOutput quiet;
        probe.face.getMenuBar().menuItemSelected (2, 0);
    }

    test::pumpMessages (300);
    EXPECT_EQ (probe.paints, settled) << "a pick must not repaint by itself";

    tickWhenDue();
    EXPECT_TRUE (test::pumpUntil ([&] { return probe.paints > settled; }));
    EXPECT_EQ (render (probe.face).getPixelAt (200, 3).getARGB(), 0xffff0000u);
}

TEST_F (ClockFaceOnScreen, ATickPaintsAtOnceWithoutWaitingForTheFrameworksNextFrame)
{
    // No message loop in between: the paint must happen inside the callback.
    tickWhenDue();
    EXPECT_EQ (probe.paints, settled + 1);
}

TEST_F (ClockFaceOnScreen, ATimerThatFiresEarlyWaitsForTheSecondInsteadOfPaintingTheOldOne)
{
    tickWhenDue();
    const auto painted = probe.paints;

    // Straight after a tick the next second is still to come.
    probe.face.timerCallback();
    EXPECT_EQ (probe.paints, painted);
    EXPECT_TRUE (probe.face.isTimerRunning());
    EXPECT_LE (probe.face.getTimerInterval(), 1000);
    probe.face.stopTimer();
}
