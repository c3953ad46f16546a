#include "platform/FrameRate.h"

#include <gtest/gtest.h>

#include <limits>

TEST (FrameRate, DisplaysReportNoMoreThanTheLimitAndNeverAnUnknownRate)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    const struct
    {
        std::optional<double> reported;
        double expected;
    } cases[] = {
        { std::nullopt, 30.0 }, // the framework would fall back to 100 Hz
        { nan, 30.0 }, // Xvfb: a mode without timings
        { 0.0, 30.0 },
        { -1.0, 30.0 }, // would stop the peer's repaints altogether
        { 144.0, 30.0 },
        { 59.94, 30.0 },
        { 30.0, 30.0 },
        { 24.0, 24.0 }, // a slower display is never sped up
    };

    for (const auto& c : cases)
        EXPECT_EQ (platform::limitedRate (c.reported, 30.0), c.expected) << c.reported.value_or (-99.0);

    platform::limitFrameRate();

    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;
    ASSERT_FALSE (displays.isEmpty());

    for (const auto& display : displays)
        EXPECT_EQ (display.verticalFrequencyHz, platform::maxFrameRateHz);
}
