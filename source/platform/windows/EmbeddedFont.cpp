#include "platform/fonts/ClockFont.h"

#include "TalvorinFont.h"

namespace platform
{
    // Windows has no OCR-A, so the build carries Debian's public-domain OCRA.ttf.
    // Made into a typeface, it is registered with GDI for this process for as
    // long as the typeface lives, the whole of the process's life here, and the
    // framework's fonts then find it by its family name ("OCRA") like any
    // installed one. An installed OCR A Std is still preferred.
    juce::String resolveTypefaceName (const juce::String& wanted)
    {
        static const auto embedded = juce::Typeface::createSystemTypefaceFor (TalvorinFont::OCRA_ttf,
                                                                              (size_t) TalvorinFont::OCRA_ttfSize);

        auto families = juce::Font::findAllTypefaceNames();

        if (embedded != nullptr)
            families.addIfNotAlreadyThere (embedded->getName());

        return resolveTypefaceName (wanted, families);
    }
} // namespace platform
