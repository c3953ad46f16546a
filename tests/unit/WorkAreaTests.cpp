#include "application/TALVORINApplication.h"
#include "platform/displays/ScreenChanges.h"
#include "platform/displays/WorkArea.h"
#include "platform/window/WindowManagerHints.h"
#include "support/MessagePump.h"
#include "support/StandInWindowManager.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

// After the test framework, whose own names Xlib's macros would take.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
    // As the framework does when the screens change.
    void rebuildDisplayList()
    {
        // The desktop hands its display list out as const, hence the cast. A refresh reads the
        // screens anew and drops a work area written into the list before, including one left by
        // an earlier test.
        const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).refresh();
    }

    juce::Rectangle<int> mainUserArea()
    {
        // Looked up afresh at each call, because a refresh replaces the entries. It needs a
        // display: the primary is not checked for null.
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    }
} // namespace

//==============================================================================
TEST (WorkArea, TheUsablePartIsTheDisplayWithinTheWorkArea)
{
    using R = juce::Rectangle<int>;
    const R screen (0, 0, 1280, 800);

    // The result is the overlap of both rectangles: 2560x774 over two displays leaves 1280x774 of
    // this one. An area that starts at x 1280, where this display ends, has no overlap, and then
    // the whole display counts, as it does without a work area.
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
    // Desktop n has the values from 4n to 4n + 3 as x, y, width and height, so desktop 1 starts at
    // the fifth value.
    const std::vector<long> two { 0, 0, 1280, 774, 0, 26, 1280, 774 };

    EXPECT_EQ (platform::workAreaOfDesktop (two, 0), R (0, 0, 1280, 774));
    EXPECT_EQ (platform::workAreaOfDesktop (two, 1), R (0, 26, 1280, 774));
    EXPECT_EQ (platform::workAreaOfDesktop (two, 5), R (0, 26, 1280, 774)); // beyond the list: its last
    // The odd fifth value is ignored, as it makes no full group. With no full group, or an area
    // without size, the result is no area rather than an empty one, and usableArea() then gives
    // the whole display.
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
    // The numbers below hold only for a screen of this size, so the test stops here on another.
    ASSERT_EQ (primary, juce::Rectangle<int> (0, 0, 1280, 800));

    TALVORINApplication app;
    app.initialise ({});
    auto* window = app.getMainWindow();
    ASSERT_NE (window, nullptr);

    EXPECT_EQ (mainUserArea(), juce::Rectangle<int> (0, 0, 1280, 774));
    // Half of 1280 and half of 774. Centred on the whole screen, the window would be at y 400
    // instead.
    EXPECT_EQ (window->getBounds().getCentre(), juce::Point<int> (640, 387)) << window->getBounds().toString();

    // A task bar that moves, or a window manager that sets the area late.
    setWorkArea ({ 0, 40, 1280, 760 });
    EXPECT_TRUE (test::pumpUntil ([] { return mainUserArea() == juce::Rectangle<int> (0, 40, 1280, 760); })) << mainUserArea().toString();

    // Rebuilt by the framework, as when the screens change.
    rebuildDisplayList();
    // The property has not changed this time, so the area must be put back in answer to the
    // rebuild itself.
    EXPECT_TRUE (test::pumpUntil ([] { return mainUserArea() == juce::Rectangle<int> (0, 40, 1280, 760); })) << mainUserArea().toString();

    app.shutdown();
}

//==============================================================================
TEST (WorkArea, EachMonitorLosesOnlyThePanelsOnIt)
{
    using R = juce::Rectangle<int>;
    using S = platform::Strut;

    // A strut is measured from the edge of the whole screen, not of its monitor, and its start and
    // end are both inclusive. On a monitor that begins 300 rows down, a top strut of 340 therefore
    // takes 40 rows.
    const auto top = [] (long height, long x1, long x2) { S s; s.top = height; s.topStartX = x1; s.topEndX = x2; return s; };
    const auto bottom = [] (long height, long x1, long x2) { S s; s.bottom = height; s.bottomStartX = x1; s.bottomEndX = x2; return s; };
    const auto left = [] (long width, long y1, long y2) { S s; s.left = width; s.leftStartY = y1; s.leftEndY = y2; return s; };
    const auto right = [] (long width, long y1, long y2) { S s; s.right = width; s.rightStartY = y1; s.rightEndY = y2; return s; };

    const struct
    {
        const char* what;
        std::vector<R> displays; // the primary first
        // The box around the displays, whose edges the struts count from. In the first case it is
        // 300 + 1080 = 1380 high.
        R screen;
        // One rectangle for the whole screen cuts too much when monitors differ. In the second
        // case its 760 rows would shorten the primary as well, so the struts decide where there
        // are some, and the area is used only without them.
        std::optional<R> workArea; // the window manager's one rectangle
        // Second case: 320 rows off a screen of 1080 reach up to row 760, which costs the 800 high
        // secondary 40 rows. The primary's columns, 0 to 1919, lie outside the strut's 1920 to
        // 3199 and lose nothing.
        std::vector<S> struts;
        // One area for each display, in the order of the displays above.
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
        { "docks on the left and right of the upper of two stacked monitors: the lower keeps its width",
          { R (0, 0, 1280, 1024), R (0, 1024, 1280, 1024) },
          R (0, 0, 1280, 2048),
          R (48, 0, 1200, 2048),
          { left (48, 0, 1023), right (32, 0, 1023) },
          { R (48, 0, 1200, 1024), R (0, 1024, 1280, 1024) } },
        { "bars along the top and bottom of the left of two monitors: the right keeps its height",
          { R (0, 0, 1280, 1024), R (1280, 0, 1280, 1024) },
          R (0, 0, 2560, 1024),
          R (0, 30, 2560, 954),
          { top (30, 0, 1279), bottom (40, 0, 1279) },
          { R (0, 30, 1280, 954), R (1280, 0, 1280, 1024) } },
        { "nothing known", { R (0, 0, 1280, 800) }, R (0, 0, 1280, 800), std::nullopt, {}, { R (0, 0, 1280, 800) } },
        { "wild values go only as far as the screen",
          { R (0, 0, 1280, 800) },
          R (0, 0, 1280, 800),
          std::nullopt,
          { top (-5, -100, 1L << 40), bottom (30, -1, 99999) },
          { R (0, 0, 1280, 770) } },
    };

    // The empty last argument is a least window of 0x0, so no area is turned down here for being
    // too small.
    for (const auto& c : cases)
        EXPECT_EQ (platform::usableAreas (c.displays, c.screen, c.workArea, c.struts, {}), c.usable) << c.what;

    // The older property reserves each band along its whole edge.
    const auto old = S::fromValues ({ 0, 0, 0, 40 }, R (0, 0, 1280, 800));
    // The four values are left, right, top and bottom, so this is 40 rows at the bottom: 800 - 40
    // = 760. Fewer than four values give no strut.
    ASSERT_TRUE (old.has_value());
    EXPECT_EQ (platform::areaLessStruts (R (0, 0, 1280, 800), R (0, 0, 1280, 800), { *old }), R (0, 0, 1280, 760));
    EXPECT_FALSE (S::fromValues ({ 1, 2, 3 }, R (0, 0, 1280, 800)).has_value());
}

TEST (WorkArea, AnAreaThatCannotHoldTheLeastWindowIsTheWholeDisplay)
{
    using R = juce::Rectangle<int>;
    const R screen (0, 0, 1280, 800);
    // Both measures have to fit, and an exact fit is enough: 128 rows pass, while 127 rows or 305
    // columns give the whole display.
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
        // The function for several displays must agree with the one for a single display.
        EXPECT_EQ (platform::usableAreas ({ screen }, screen, c.workArea, {}, least).front(), c.usable) << c.workArea->toString();
    }

    // Docks that leave too little of a monitor give the same.
    platform::Strut tall;
    // 700 of the 800 rows leave 100, fewer than the 128 needed, so the panel is disregarded and
    // the whole display counts.
    tall.bottom = 700;
    tall.bottomEndX = 1279;
    EXPECT_EQ (platform::usableAreas ({ screen }, screen, std::nullopt, { tall }, least).front(), screen);
}

TEST (WorkArea, OnAScaledDisplayTheLeastWindowIsCountedInTheServersPixels)
{
    using R = juce::Rectangle<int>;

    // A 96 dpi primary left of a 4K monitor the framework scales by 2.
    juce::Displays::Display primary {}, scaled {};
    primary.isMain = true;
    primary.totalArea = R (0, 0, 1920, 1080);
    primary.scale = 1.0;
    // totalArea is in the framework's units and topLeftPhysical in the server's pixels. At scale 2
    // these 1920x1080 units are 3840x2160 pixels.
    scaled.totalArea = R (1920, 0, 1920, 1080);
    scaled.topLeftPhysical = { 1920, 0 };
    scaled.scale = 2.0;

    // In the server's pixels: 1920 + 3840 columns, and the height of the taller monitor.
    const R screen (0, 0, 5760, 2160);
    const juce::Point<int> least (306, 128);
    // The height counts from row 2160, the bottom of the taller monitor. The primary ends at row
    // 1080, so its panel of 40 needs a strut of 2160 - 1080 + 40 = 1120.
    const auto bottom = [] (long height, long x1, long x2) { platform::Strut s; s.bottom = height; s.bottomStartX = x1; s.bottomEndX = x2; return s; };

    const struct
    {
        const char* what;
        const juce::Displays::Display& display;
        platform::Strut strut;
        R usable;
    } cases[] = {
        { "a 40 px panel on the primary", primary, bottom (1120, 0, 1919), R (0, 0, 1920, 1040) },
        { "an 80 px panel on the scaled one", scaled, bottom (80, 1920, 5759), R (1920, 0, 1920, 1040) },
        { "room for 150 of the framework's rows", scaled, bottom (1860, 1920, 5759), R (1920, 0, 1920, 150) },
        // 200 of the server's rows would hold 128, but are 100 of the framework's.
        { "room for 100 of them", scaled, bottom (1960, 1920, 5759), R (1920, 0, 1920, 1080) },
    };

    for (const auto& c : cases)
    {
        // The strut is in the server's pixels and the result in the framework's units. A strut of
        // 1860 leaves 300 pixels, or 150 units, which hold 128. One of 1960 leaves 200 pixels, or
        // 100 units, and the display is given whole.
        const auto usable = platform::usableAreaOfDisplay (c.display, screen, std::nullopt, { c.strut }, least);
        EXPECT_EQ (usable, c.usable) << c.what << ": " << usable.toString();
    }
}

//==============================================================================
TEST (WorkArea, AfterAChangeAWindowStaysOnItsMonitorOrComesBackToThePrimary)
{
    using R = juce::Rectangle<int>;
    using M = platform::MonitorAreas;
    constexpr int title = 26;

    // A 1024x768 primary with its panel, a 1920x1080 monitor at its right.
    const M primary { R (0, 0, 1024, 768), R (0, 0, 1024, 728), { 0, 0 } };
    // This monitor ends at x 2944. Half of a window 402 wide is 201, so at x 2743 just enough of
    // the title bar is on it, and at 2745, with 199 left, the window has to move.
    const M right { R (1024, 0, 1920, 1080), R (1024, 0, 1920, 1080), { 1024, 0 } };
    const M smaller { R (1024, 0, 800, 600), R (1024, 0, 800, 600), { 1024, 0 } };
    // Each case starts from "both" and ends with one of these lists. "switched" differs only in
    // its order, which makes the other monitor the primary without moving anything.
    const std::vector<M> both { primary, right }, switched { right, primary }, unplugged { primary }, modeChanged { primary, smaller };

    const struct
    {
        const char* what;
        // A window belongs to the monitor that has most of it. At x 200 and 1602 wide it has 824
        // columns on the primary and 778 on the other, so unplugging the other does not centre it.
        // At x 1100 it was wholly on the lost monitor, and is centred.
        R window;
        std::vector<M> after;
        // The area to bring the window into. Empty means the window stays where it is.
        R within;
        // True where the window's own monitor is gone or it was on none, so its old position means
        // nothing. Otherwise it moves no further than it must.
        bool centred;
    } cases[] = {
        { "on the primary", R (100, 100, 402, 152), both, {}, false },
        { "across both", R (900, 100, 402, 152), both, {}, false },
        { "on the primary, the other made primary", R (100, 100, 402, 152), switched, {}, false },
        { "half its title bar off the right", R (2743, 100, 402, 152), both, {}, false },
        { "more than half off the right of its monitor", R (2745, 100, 402, 152), both, right.usable, false },
        { "its title bar under the primary's panel", R (100, 720, 402, 152), both, primary.usable, false },
        { "its title bar above every monitor", R (100, -20, 402, 152), both, primary.usable, false },
        { "its monitor unplugged", R (1300, 300, 402, 152), unplugged, primary.usable, true },
        { "its monitor unplugged, larger than the primary", R (1100, 100, 1602, 452), unplugged, primary.usable, true },
        { "its monitor's mode smaller, near its far corner", R (2442, 828, 402, 152), modeChanged, smaller.usable, false },
        { "its monitor's mode smaller, still on it but larger", R (1100, 50, 1202, 352), modeChanged, smaller.usable, false },
        { "its monitor's mode smaller, moved by the window manager to straddle both", R (984, 401, 402, 152), modeChanged, smaller.usable, false },
        { "its monitor's mode smaller, inside it still", R (1100, 50, 402, 152), modeChanged, {}, false },
        { "across both, the primary's mode the same", R (300, 100, 1000, 300), modeChanged, {}, false },
        { "larger than the primary it is left on", R (200, 100, 1602, 452), unplugged, primary.usable, false },
        { "on no monitor before or after", R (5000, 300, 402, 152), both, primary.usable, true },
        { "no monitors", R (100, 100, 402, 152), {}, {}, false },
    };

    for (const auto& c : cases)
    {
        const auto placement = platform::placementAfterScreenChange (c.window, title, both, c.after);
        EXPECT_EQ (placement.within, c.within) << c.what;
        EXPECT_EQ (placement.centred, c.centred) << c.what;
    }
}

TEST (WorkArea, AWindowIsPlacedInsideAsLittleAsItTakesOrCentred)
{
    using R = juce::Rectangle<int>;
    // Ends at x 1824 and y 600. A window of 402x152 beyond that corner comes to 1824 - 402 = 1422
    // and 600 - 152 = 448.
    const R area (1024, 0, 800, 600);

    // Centred, 402x152 goes to 1024 + (800 - 402) / 2 = 1223 and (600 - 152) / 2 = 224. A window
    // larger than the area starts at its left or top edge instead of sticking out on both sides,
    // which keeps the title bar in reach.
    const struct
    {
        const char* what;
        R window;
        bool centred;
        R placed;
    } cases[] = {
        { "inside already", R (1100, 100, 402, 152), false, R (1100, 100, 402, 152) },
        { "beyond its far corner", R (2442, 828, 402, 152), false, R (1422, 448, 402, 152) },
        { "above and left of it", R (0, -300, 402, 152), false, R (1024, 0, 402, 152) },
        { "wider than it", R (1500, 100, 1022, 307), false, R (1024, 100, 1022, 307) },
        { "centred", R (3000, 0, 402, 152), true, R (1223, 224, 402, 152) },
        { "centred, larger than it", R (3000, 10, 1600, 800), true, R (1024, 0, 1600, 800) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (platform::placedWithin (c.window, area, c.centred), c.placed) << c.what;
}

TEST (WorkArea, AWindowTooLargeForItsAreaTakesTheFacesSizeWithinItAndComesInside)
{
    test::useVirtualDisplay();
    // No work area is set in this test, so the primary's whole area is the one to fit into.
    rebuildDisplayList();

    TALVORINApplication app;
    app.initialise ({});
    auto* window = app.getMainWindow();
    ASSERT_NE (window, nullptr);

    // Where a monitor that has gone had it: larger than the screen left, and
    // on none of it.
    platform::bringBackOnScreen (*window, { 1500, 100, 1602, 452 });

    const auto bounds = window->getBounds();
    const auto face = window->getContentComponent()->getBounds();
    // Read after the move, so the window is compared with the area now in force.
    const auto area = mainUserArea();
    EXPECT_TRUE (area.contains (bounds)) << bounds.toString();
    // Multiplied rather than divided, so that a face a few pixels off the 4:1 shape cannot pass
    // through rounding.
    EXPECT_EQ (face.getWidth(), 4 * face.getHeight()) << face.toString();
    // The face's width goes in steps of 4, so the window cannot fill every area to the pixel; 8
    // columns may stay free.
    EXPECT_GE (bounds.getWidth(), area.getWidth() - 8) << bounds.toString();
    // Centred, since the old position was on no monitor. One pixel is allowed for halving odd
    // heights.
    EXPECT_LE (std::abs (bounds.getCentreY() - area.getCentreY()), 1) << bounds.toString();

    app.shutdown();
}

TEST (WorkArea, AWorkAreaTooSmallForTheWindowLeavesItsTitleBarOnTheScreen)
{
    test::useVirtualDisplay();
    test::StandInWindowManager wm;
    // 200x100 is less than the window's least size, so the application has to disregard it and
    // centre the window on the whole display, at 640, 400.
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

    // Desktops 0 to 255 take the first 1024 values and have the whole screen.
    for (int desktop = 0; desktop < 256; ++desktop)
        areas.insert (areas.end(), { 0, 0, 1280, 800 });

    areas.insert (areas.end(), { 640, 400, 640, 400 });
    wm.setCardinals (wm.rootWindow(), "_NET_WORKAREA", areas);
    // Desktops count from 0, so 256 is the last, and its area starts right after the first 1024
    // values.
    wm.setCardinal (wm.rootWindow(), "_NET_CURRENT_DESKTOP", 256);
    rebuildDisplayList();

    TALVORINApplication app;
    app.initialise ({});
    auto* window = app.getMainWindow();
    ASSERT_NE (window, nullptr);

    // Reading only the first 1024 values would end at an area of the whole screen, with the window
    // centred at 640, 400. The right centre is 640 + 320 and 400 + 200.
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
    // 200 + 1080 / 2 = 740. With the first desktop's area the centre would be 640, 387.
    EXPECT_EQ (window->getBounds().getCentre(), juce::Point<int> (740, 400)) << window->getBounds().toString();

    // Only the current desktop changes here and _NET_WORKAREA stays as it was, so a change of
    // either property must lead to a new reading.
    wm.setCardinal (wm.rootWindow(), "_NET_CURRENT_DESKTOP", 0);
    EXPECT_TRUE (test::pumpUntil ([] { return mainUserArea() == juce::Rectangle<int> (0, 0, 1280, 774); })) << mainUserArea().toString();

    wm.setCardinal (wm.rootWindow(), "_NET_CURRENT_DESKTOP", 1);
    EXPECT_TRUE (test::pumpUntil ([] { return mainUserArea() == juce::Rectangle<int> (200, 0, 1080, 800); })) << mainUserArea().toString();

    app.shutdown();
}

//==============================================================================
TEST (WorkArea, WithoutAWorkAreaTheStrutsOfEveryTopLevelWindowCount)
{
    test::useVirtualDisplay();
    rebuildDisplayList();

    // A bar as i3bar or awesome's wibar is: a top-level window that no client
    // list names, its room reserved with a strut, and no _NET_WORKAREA.
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto root = DefaultRootWindow (display);
    // The bar is not mapped: being a child of the root with a strut is enough for it to count.
    const auto bar = XCreateSimpleWindow (display, root, 0, 780, 1280, 20, 0, 0, 0);
    // Left, right, top and bottom come first, then a start and an end for each in the same order:
    // 20 rows at the bottom, from column 0 to 1279. Xlib takes 32-bit property values as an array
    // of long, even where a long has 64 bits.
    const long strut[12] = { 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 1279 };
    XChangeProperty (display, bar, XInternAtom (display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace, (const unsigned char*) strut, 12);
    // The strut is read over another connection, so the server must have it before the work area
    // is asked for.
    XSync (display, False);

    platform::honourWorkArea (nullptr, { 306, 128 });
    // 800 - 20 = 780.
    EXPECT_EQ (mainUserArea(), juce::Rectangle<int> (0, 0, 1280, 780));

    // Where the window manager sets a work area, that is its word: a window it
    // does not list reserves nothing.
    test::StandInWindowManager wm;
    wm.setCardinals (wm.rootWindow(), "_NET_WORKAREA", { 0, 0, 1280, 800 });
    platform::honourWorkArea (nullptr, { 306, 128 });
    EXPECT_EQ (mainUserArea(), juce::Rectangle<int> (0, 0, 1280, 800));

    // Otherwise the bar's strut could still count for a later test on the same display.
    XDestroyWindow (display, bar);
    XCloseDisplay (display);
}
