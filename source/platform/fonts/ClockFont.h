#pragma once

#include <juce_graphics/juce_graphics.h>

namespace platform
{
    /** The family to ask for when the face wants `wanted`.

        "OCR A Std" ships with macOS but not with Linux distributions, which carry
        the free OCR-A face as "OCRA" instead. Anything else is left to the
        framework's own fallback. This scans the installed families, so call it
        once and keep the answer.
    */
    juce::String resolveTypefaceName (const juce::String& wanted);

    /** The same decision, made against a given list of installed families. */
    juce::String resolveTypefaceName (const juce::String& wanted, const juce::StringArray& installedFamilies);
} // namespace platform
