#include "platform/fonts/ClockFont.h"

namespace platform
{
    // Linux: the face is whatever the system has installed under either name
    // (Debian's fonts-ocr-a is a dependency of the package).
    juce::String resolveTypefaceName (const juce::String& wanted)
    {
        return resolveTypefaceName (wanted, juce::Font::findAllTypefaceNames());
    }
} // namespace platform
