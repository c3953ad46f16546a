#include "application/TALVORINApplication.h"
#include "platform/displays/WorkArea.h"
#include "platform/window/WindowManagerHints.h"
#include "support/MessagePump.h"
#include "support/StandInWindowManager.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

namespace
{
    // As the framework does when the screens change.
    void rebuildDisplayList()
    {
        const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).refresh();
    }

    juce::Rectangle<int> mainUserArea()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    }
} // namespace

//==============================================================================
TEST (WorkArea, TheUsablePartIsTheDisplayWithinTheWorkArea)
{
    using R = juce::Rectangle<int>;
    const R screen (0, 0, 1280, 800);

    const struct
    {
        std::optional<R> workArea;
        R usable;
    } cases[] = {
        { R (0, 0, 1280, 774), R (0, 0, 1280, 774) }, // a task bar at the bottom
        { R (0, 26, 1280, 774), R (0, 26, 1280, 774) }, // at the top
        { R (48, 0, 1232, 800), R (48, 0, 1232, 800) }, // a dock on the left
        { R (0, 0, 2560, 774), R (0, 0, 1280, 774) }, // spanning two displays
        { R (1280, 0, 1280, 800), screen }, // on another display only
        { std::nullopt, screen },
    };

    for (const auto& c : cases)
        EXPECT_EQ (platform::usableArea (screen, c.workArea), c.usable) << (c.workArea ? c.workArea->toString() : "none");
}

TEST (WorkArea, EachDesktopHasItsOwnFourValues)
{
    using R = juce::Rectangle<int>;
    const std::vector<long> two { 0, 0, 1280, 774, 0, 26, 1280, 774 };

    EXPECT_EQ (platform::workAreaOfDesktop (two, 0), R (0, 0, 1280, 774));
    EXPECT_EQ (platform::workAreaOfDesktop (two, 1), R (0, 26, 1280, 774));
    EXPECT_EQ (platform::workAreaOfDesktop (two, 5), R (0, 26, 1280, 774)); // beyond the list: its last
    EXPECT_EQ (platform::workAreaOfDesktop ({ 0, 0, 1280, 774, 9 }, 0), R (0, 0, 1280, 774));
    EXPECT_FALSE (platform::workAreaOfDesktop ({}, 0).has_value());
    EXPECT_FALSE (platform::workAreaOfDesktop ({ 0, 0, 1280 }, 0).has_value());
    EXPECT_FALSE (platform::workAreaOfDesktop ({ 0, 0, 0, 0 }, 0).has_value());
}

TEST (WorkArea, TheMainWindowOpensCentredInItAndTheDisplaysFollowItsChanges)
{
    test::useVirtualDisplay();

    // Written as a window manager writes it, four values per desktop, from a
    // connection that stays: a server left without clients resets its root.
    test::StandInWindowManager wm;
    const auto setWorkArea = [&] (const std::vector<unsigned long>& values) { wm.setCardinals (wm.rootWindow(), "_NET_WORKAREA", values); };
    setWorkArea ({ 0, 0, 1280, 774, 0, 0, 1280, 774 });

    // As the framework has the displays, with XRandR: the whole screen.
    rebuildDisplayList();
    const auto primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    ASSERT_EQ (primary, juce::Rectangle<int> (0, 0, 1280, 800));

    TALVORINApplication app;
    app.initialise ({});
    auto* window = app.getMainWindow();
    ASSERT_NE (window, nullptr);

    EXPECT_EQ (mainUserArea(), juce::Rectangle<int> (0, 0, 1280, 774));
    EXPECT_EQ (window->getBounds().getCentre(), juce::Point<int> (640, 387)) << window->getBounds().toString();

    // A task bar that moves, or a window manager that sets the area late.
    setWorkArea ({ 0, 40, 1280, 760 });
    EXPECT_TRUE (test::pumpUntil ([] { return mainUserArea() == juce::Rectangle<int> (0, 40, 1280, 760); })) << mainUserArea().toString();

    // Rebuilt by the framework, as when the screens change.
    rebuildDisplayList();
    EXPECT_TRUE (test::pumpUntil ([] { return mainUserArea() == juce::Rectangle<int> (0, 40, 1280, 760); })) << mainUserArea().toString();

    app.shutdown();
}

//==============================================================================
TEST (WorkArea, EachMonitorLosesOnlyThePanelsOnIt)
{
    using R = juce::Rectangle<int>;
    using S = platform::Strut;

    const auto top = [] (long height, long x1, long x2) { S s; s.top = height; s.topStartX = x1; s.topEndX = x2; return s; };
    const auto bottom = [] (long height, long x1, long x2) { S s; s.bottom = height; s.bottomStartX = x1; s.bottomEndX = x2; return s; };
    const auto left = [] (long width, long y1, long y2) { S s; s.left = width; s.leftStartY = y1; s.leftEndY = y2; return s; };
    const auto right = [] (long width, long y1, long y2) { S s; s.right = width; s.rightStartY = y1; s.rightEndY = y2; return s; };

    const struct
    {
        const char* what;
        std::vector<R> displays; // the primary first
        R screen;
        std::optional<R> workArea; // the window manager's one rectangle
        std::vector<S> struts;
        std::vector<R> usable;
    } cases[] = {
        { "the primary 300 px lower, its panel at its top: the secondary keeps its top",
          { R (0, 300, 1920, 1080), R (1920, 0, 1280, 1024) },
          R (0, 0, 3200, 1380),
          R (0, 340, 3200, 1040),
          { top (340, 0, 1919) },
          { R (0, 340, 1920, 1040), R (1920, 0, 1280, 1024) } },
        { "a panel on a shorter secondary only: the primary keeps its bottom",
          { R (0, 0, 1920, 1080), R (1920, 0, 1280, 800) },
          R (0, 0, 3200, 1080),
          R (0, 0, 3200, 760),
          { bottom (320, 1920, 3199) },
          { R (0, 0, 1920, 1080), R (1920, 0, 1280, 760) } },
        { "a dock on the left of the left monitor, a bar at the right of the right one",
          { R (1280, 0, 1280, 1024), R (0, 0, 1280, 1024) },
          R (0, 0, 2560, 1024),
          R (48, 0, 2480, 1024),
          { left (48, 0, 1023), right (32, 0, 1023) },
          { R (1280, 0, 1248, 1024), R (48, 0, 1232, 1024) } },
        { "three monitors, the panel across the middle one's bottom",
          { R (1024, 0, 1280, 1024), R (0, 0, 1024, 768), R (2304, 0, 1024, 768) },
          R (0, 0, 3328, 1024),
          R (0, 0, 3328, 984),
          { bottom (40, 1024, 2303) },
          { R (1024, 0, 1280, 984), R (0, 0, 1024, 768), R (2304, 0, 1024, 768) } },
        { "no dock reserves room: the work area is the primary's alone",
          { R (0, 0, 1920, 1080), R (1920, 0, 1280, 1024) },
          R (0, 0, 3200, 1080),
          R (0, 0, 3200, 1040),
          {},
          { R (0, 0, 1920, 1040), R (1920, 0, 1280, 1024) } },
        { "nothing known", { R (0, 0, 1280, 800) }, R (0, 0, 1280, 800), std::nullopt, {}, { R (0, 0, 1280, 800) } },
        { "wild values go only as far as the screen",
          { R (0, 0, 1280, 800) },
          R (0, 0, 1280, 800),
          std::nullopt,
          { top (-5, -100, 1L << 40), bottom (30, -1, 99999) },
          { R (0, 0, 1280, 770) } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (platform::usableAreas (c.displays, c.screen, c.workArea, c.struts, {}), c.usable) << c.what;

    // The older property reserves each band along its whole edge.
    const auto old = S::fromValues ({ 0, 0, 0, 40 }, R (0, 0, 1280, 800));
    ASSERT_TRUE (old.has_value());
    EXPECT_EQ (platform::areaLessStruts (R (0, 0, 1280, 800), R (0, 0, 1280, 800), { *old }), R (0, 0, 1280, 760));
    EXPECT_FALSE (S::fromValues ({ 1, 2, 3 }, R (0, 0, 1280, 800)).has_value());
}

TEST (WorkArea, AnAreaThatCannotHoldTheLeastWindowIsTheWholeDisplay)
{
    using R = juce::Rectangle<int>;
    const R screen (0, 0, 1280, 800);
    const juce::Point<int> least (306, 128);

    const struct
    {
        std::optional<R> workArea;
        R usable;
    } cases[] = {
        { R (0, 0, 200, 100), screen }, // smaller than the window
        { R (1270, 790, 10, 10), screen }, // a corner
        { R (0, 0, 1280, 127), screen }, // one pixel too low
        { R (0, 0, 305, 800), screen }, // one too narrow
        { R (0, 672, 1280, 128), R (0, 672, 1280, 128) }, // just enough
        { R (0, 0, 1280, 774), R (0, 0, 1280, 774) },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (platform::usableArea (screen, c.workArea, least), c.usable) << c.workArea->toString();
        EXPECT_EQ (platform::usableAreas ({ screen }, screen, c.workArea, {}, least).front(), c.usable) << c.workArea->toString();
    }

    // Docks that leave too little of a monitor give the same.
    platform::Strut tall;
    tall.bottom = 700;
    tall.bottomEndX = 1279;
    EXPECT_EQ (platform::usableAreas ({ screen }, screen, std::nullopt, { tall }, least).front(), screen);
}

TEST (WorkArea, AWindowWhoseTitleBarIsOnNoMonitorComesBackToThePrimary)
{
    using R = juce::Rectangle<int>;
    const std::vector<R> areas { R (0, 0, 1024, 728), R (1024, 0, 1280, 1024) };
    const auto primary = areas.front();
    constexpr int title = 26;

    const struct
    {
        const char* what;
        R window, placed;
    } cases[] = {
        { "on the primary", R (100, 100, 402, 152), R (100, 100, 402, 152) },
        { "on the secondary", R (1500, 800, 402, 152), R (1500, 800, 402, 152) },
        { "across both", R (900, 100, 402, 152), R (900, 100, 402, 152) },
        { "half its title bar off the right", R (2103, 100, 402, 152), R (2103, 100, 402, 152) },
        { "more than half off the right", R (2105, 100, 402, 152), R (311, 288, 402, 152) },
        { "on a monitor that has gone", R (2600, 300, 402, 152), R (311, 288, 402, 152) },
        { "its title bar under the primary's panel", R (100, 720, 402, 152), R (311, 288, 402, 152) },
        { "its title bar above every monitor", R (100, -20, 402, 152), R (311, 288, 402, 152) },
        { "larger than the primary", R (3000, 0, 1600, 800), R (0, 0, 1600, 800) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (platform::placementAfterScreenChange (c.window, title, areas, primary), c.placed) << c.what;
}

TEST (WorkArea, AWorkAreaTooSmallForTheWindowLeavesItsTitleBarOnTheScreen)
{
    test::useVirtualDisplay();
    test::StandInWindowManager wm;
    wm.setCardinals (wm.rootWindow(), "_NET_WORKAREA", { 0, 0, 200, 100 });
    rebuildDisplayList();

    TALVORINApplication app;
    app.initialise ({});
    auto* window = app.getMainWindow();
    ASSERT_NE (window, nullptr);

    const juce::Rectangle<int> screen (0, 0, 1280, 800);
    EXPECT_EQ (mainUserArea(), screen);
    EXPECT_TRUE (screen.contains (window->getBounds())) << window->getBounds().toString();
    EXPECT_EQ (window->getBounds().getCentre(), screen.getCentre()) << window->getBounds().toString();

    app.shutdown();
}

TEST (WorkArea, TheCurrentDesktopsAreaIsReadPastTheFirstThousandValues)
{
    test::useVirtualDisplay();
    test::StandInWindowManager wm;

    // 257 desktops: their areas take 1028 values, the current one's last.
    std::vector<unsigned long> areas;

    for (int desktop = 0; desktop < 256; ++desktop)
        areas.insert (areas.end(), { 0, 0, 1280, 800 });

    areas.insert (areas.end(), { 640, 400, 640, 400 });
    wm.setCardinals (wm.rootWindow(), "_NET_WORKAREA", areas);
    wm.setCardinal (wm.rootWindow(), "_NET_CURRENT_DESKTOP", 256);
    rebuildDisplayList();

    TALVORINApplication app;
    app.initialise ({});
    auto* window = app.getMainWindow();
    ASSERT_NE (window, nullptr);

    EXPECT_EQ (mainUserArea(), juce::Rectangle<int> (640, 400, 640, 400));
    EXPECT_EQ (window->getBounds().getCentre(), juce::Point<int> (960, 600)) << window->getBounds().toString();

    app.shutdown();
}

TEST (WorkArea, TheCurrentDesktopsAreaIsTheOneUsedAndFollowedAsTheDesktopChanges)
{
    test::useVirtualDisplay();

    // Desktops with areas of their own (a panel on one, a dock on the other),
    // and the second one current, as after the user switched to it.
    test::StandInWindowManager wm;
    wm.setCardinals (wm.rootWindow(), "_NET_WORKAREA", { 0, 0, 1280, 774, 200, 0, 1080, 800 });
    wm.setCardinal (wm.rootWindow(), "_NET_CURRENT_DESKTOP", 1);
    rebuildDisplayList();

    TALVORINApplication app;
    app.initialise ({});
    auto* window = app.getMainWindow();
    ASSERT_NE (window, nullptr);

    EXPECT_EQ (mainUserArea(), juce::Rectangle<int> (200, 0, 1080, 800)) << mainUserArea().toString();
    EXPECT_EQ (window->getBounds().getCentre(), juce::Point<int> (740, 400)) << window->getBounds().toString();

    wm.setCardinal (wm.rootWindow(), "_NET_CURRENT_DESKTOP", 0);
    EXPECT_TRUE (test::pumpUntil ([] { return mainUserArea() == juce::Rectangle<int> (0, 0, 1280, 774); })) << mainUserArea().toString();

    wm.setCardinal (wm.rootWindow(), "_NET_CURRENT_DESKTOP", 1);
    EXPECT_TRUE (test::pumpUntil ([] { return mainUserArea() == juce::Rectangle<int> (200, 0, 1080, 800); })) << mainUserArea().toString();

    app.shutdown();
}
