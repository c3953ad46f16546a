#include "platform/pacing/FrameRate.h"

#include <gtest/gtest.h>

#include <limits>

TEST (FrameRate, IdleStopsTheRepaintTimerAndInteractiveRunsAtTheDisplaysOwnRate)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    const struct
    {
        std::optional<double> reported;
        double interactive;
    } cases[] = {
        { std::nullopt, 60.0 }, // the framework would fall back to 100 Hz
        { nan, 60.0 }, // Xvfb: a mode without timings
        { 0.0, 60.0 },
        { -1.0, 60.0 }, // never stopped while somebody is using the window
        { 144.0, 144.0 }, // a fast monitor is not held back
        { 59.94, 59.94 },
        { 24.0, 24.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (platform::frameRateFor (platform::FramePacing::interactive, c.reported), c.interactive) << c.reported.value_or (-99.0);
        EXPECT_LT (platform::frameRateFor (platform::FramePacing::idle, c.reported), 0.0) << c.reported.value_or (-99.0);
    }
}

TEST (FrameRate, EachDisplayComesBackToItsOwnRateAlsoAfterTheListIsRebuilt)
{
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    ASSERT_FALSE (displays.displays.isEmpty());
    const auto rateNow = [&] { return displays.displays.getReference (0).verticalFrequencyHz; };

    // As a 144 Hz monitor would report itself.
    displays.displays.getReference (0).verticalFrequencyHz = 144.0;

    platform::setFramePacing (platform::FramePacing::idle);
    EXPECT_LT (rateNow().value_or (0.0), 0.0);
    EXPECT_TRUE (platform::framePacingHolds());

    platform::setFramePacing (platform::FramePacing::interactive);
    EXPECT_EQ (rateNow(), 144.0);

    platform::setFramePacing (platform::FramePacing::idle);

    // What the framework does when the screens or their scale change: the list
    // comes back with the server's own rates (none, from Xvfb).
    displays.refresh();
    EXPECT_FALSE (platform::framePacingHolds());

    platform::setFramePacing (platform::FramePacing::interactive);
    EXPECT_EQ (rateNow(), 60.0);
    EXPECT_TRUE (platform::framePacingHolds());
}
