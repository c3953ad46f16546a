#include "platform/fonts/ClockFont.h"
#include "platform/process/TimeZone.h"

#include <cstdlib>
#include <gtest/gtest.h>

TEST (WindowsFont, TheFaceIsTheOcrAFaceBuiltIntoTheProgram)
{
    // Windows has no OCR-A: unless the build's own copy is registered, the
    // name falls through to GDI's substitute, a proportional face.
    const auto name = platform::resolveTypefaceName ("OCR A Std");
    ASSERT_EQ (name, "OCRA");

    const juce::Font face (name, 40.0f, juce::Font::plain);
    EXPECT_FLOAT_EQ (face.getStringWidthFloat ("W"), face.getStringWidthFloat ("i")) << "OCR-A is monospaced";

    const juce::Font substitute ("No Such Face", 40.0f, juce::Font::plain);
    EXPECT_NE (face.getStringWidthFloat ("0:00:00"), substitute.getStringWidthFloat ("0:00:00"));
}

TEST (WindowsTimeZone, AChangedZoneIsReadAgainBeforeTheNextReading)
{
    // The C runtime reads the zone once and keeps it; TZ stands in for the
    // system's setting here (the runtime prefers it), changed while running.
    const auto noonUtc = juce::Time (2024, 5, 1, 12, 0, 0, 0, false);

    ::_putenv ("TZ=UTC0");
    platform::followTimeZoneChanges();
    ASSERT_EQ (noonUtc.getHours(), 12);

    ::_putenv ("TZ=XYZ-5");
    platform::followTimeZoneChanges();
    EXPECT_EQ (noonUtc.getHours(), 17);

    ::_putenv ("TZ=");
    platform::followTimeZoneChanges();
}
