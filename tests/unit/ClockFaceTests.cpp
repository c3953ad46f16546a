#include "clock/MainComponent.h"
#include "platform/fonts/ClockFont.h"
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
        probe.face.getTicks().stop();

        ASSERT_TRUE (test::pumpUntil ([&] { return probe.paints > 0; }));
        test::pumpMessages (200);
        settled = probe.paints;
    }

    // As the face's ticks would: not before the second they were armed for.
    void tickWhenDue()
    {
        ASSERT_TRUE (test::pumpUntil ([&] { return juce::Time::currentTimeMillis() >= probe.face.getTickBoundary(); }, 2000));
        settled = probe.paints;
        probe.face.tick();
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

//==============================================================================
namespace
{
    juce::Image textImage (const juce::Font& font, juce::Rectangle<float> area, const juce::String& text)
    {
        juce::Image image (juce::Image::ARGB, 400, 100, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (text, area, juce::Justification::centred, true);
        return image;
    }

    juce::Rectangle<int> differingPixels (const juce::Image& a, const juce::Image& b)
    {
        juce::Rectangle<int> found;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    found = found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : found.getUnion ({ x, y, 1, 1 });

        return found;
    }
} // namespace

// What a tick paints must hold every pixel in which the two texts differ, as
// drawText draws them, and (where one digit changed) be much less than the face.
TEST (ClockFace, ATickPaintsEveryPixelThatChangedAndLittleElse)
{
    const auto geometry = MainComponent::geometryFor (400, 100);
    const juce::Font faceFont (platform::resolveTypefaceName (MainComponent::typefaceName), geometry.fontHeight, juce::Font::plain);
    const juce::Font proportional (juce::Font::getDefaultSansSerifFontName(), geometry.fontHeight, juce::Font::plain);

    const struct
    {
        const juce::Font& font;
        const char *before, *now;
        bool narrow; // at most a quarter of the text area
    } cases[] = {
        { faceFont, "12:34:56", "12:34:57", true },
        { faceFont, "12:34:59", "12:35:00", false },
        { faceFont, "9:59:59", "10:00:00", false }, // a new length: all of it
        { faceFont, "23:59:59", "0:00:00", false },
        { proportional, "i:00:00", "W:00:00", false }, // a wider first character moves the rest
        { proportional, "12:34:56", "12:34:57", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.before) + " -> " + c.now + " in " + c.font.getTypefaceName());
        const auto area = MainComponent::changedTextArea (c.font, geometry.textArea, c.before, c.now);
        const auto changed = differingPixels (textImage (c.font, geometry.textArea, c.before), textImage (c.font, geometry.textArea, c.now));

        ASSERT_FALSE (changed.isEmpty());
        EXPECT_TRUE (area.contains (changed)) << area.toString() << " misses some of " << changed.toString();

        if (c.narrow)
        {
            EXPECT_LE (area.getWidth(), geometry.textArea.getWidth() / 4) << area.toString();
        }
    }

    EXPECT_TRUE (MainComponent::changedTextArea (faceFont, geometry.textArea, "12:34:56", "12:34:56").isEmpty());

    // Every digit to the next, in the face's font, where it changes most often.
    for (int d = 0; d < 10; ++d)
    {
        const auto before = "23:59:5" + juce::String (d), now = "23:59:5" + juce::String ((d + 1) % 10);
        const auto area = MainComponent::changedTextArea (faceFont, geometry.textArea, before, now);
        const auto changed = differingPixels (textImage (faceFont, geometry.textArea, before), textImage (faceFont, geometry.textArea, now));
        EXPECT_TRUE (area.contains (changed)) << before << " -> " << now << ": " << area.toString() << " misses some of " << changed.toString();
    }
}
