/*
 * Picks the family name to request, swapping one OCR-A name for the other only when the wanted one
 * is missing and the substitute is installed.
 */
#include "platform/fonts/ClockFont.h"

namespace platform
{
    juce::String resolveTypefaceName (const juce::String& wanted, const juce::StringArray& installedFamilies)
    {
        static constexpr const char* ocrAStd = "OCR A Std";
        static constexpr const char* freeOcrA = "OCRA";

        if (wanted == ocrAStd && ! installedFamilies.contains (wanted) && installedFamilies.contains (freeOcrA))
            return freeOcrA;

        return wanted;
    }
} // namespace platform
