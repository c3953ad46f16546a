#include "platform/fonts/ClockFont.h"

#include <gtest/gtest.h>

TEST (ClockFont, FallsBackToTheFreeOcrAFaceOnlyWhereTheRealOneIsMissing)
{
    struct Case
    {
        const char* wanted;
        juce::StringArray installed;
        const char* expected;
    };

    const Case cases[] = {
        { "OCR A Std", { "DejaVu Sans", "OCR A Std", "OCRA" }, "OCR A Std" },
        { "OCR A Std", { "DejaVu Sans", "OCRA" }, "OCRA" },
        { "OCR A Std", { "DejaVu Sans" }, "OCR A Std" }, // the framework's fallback decides
        { "OCR A Std", {}, "OCR A Std" },
        { "DejaVu Sans", { "OCRA" }, "DejaVu Sans" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (platform::resolveTypefaceName (c.wanted, c.installed), c.expected) << c.installed.joinIntoString (",");
}

TEST (ClockFont, ResolvesToAnInstalledFamilyHere)
{
    // The set-up script installs fonts-ocr-a, so on a machine it has prepared the
    // clock is drawn in a real OCR-A face, not in whatever the fallback picks.
    const auto name = platform::resolveTypefaceName ("OCR A Std");
    EXPECT_TRUE (juce::Font::findAllTypefaceNames().contains (name)) << name;
}
