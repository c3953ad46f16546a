#include "application/TALVORINApplication.h"
#include "platform/WindowManagerHints.h"
#include "platform/WorkArea.h"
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
