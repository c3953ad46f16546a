#include "platform/pacing/FrameRate.h"

#include <vector>

namespace platform
{
    double frameRateFor (FramePacing pacing, std::optional<double> reportedHz) noexcept
    {
        if (pacing == FramePacing::idle)
            return -1.0;

        // Unknown, zero or no number at all (a server without real modes makes
        // it 0 / 0): a common monitor's rate instead of the framework's 100 Hz.
        const auto reported = reportedHz.value_or (0.0);
        return reported > 0.0 ? reported : 60.0;
    }

#if JUCE_LINUX || JUCE_BSD
    namespace
    {
        struct Written
        {
            std::vector<std::optional<double>> own, written;
        };

        Written& written()
        {
            static Written w;
            return w;
        }

        // The list is public but handed out read-only; Desktop owns it as a plain,
        // non-const object, and only the peers' repaint timers read this field.
        juce::Array<juce::Displays::Display>& displayList()
        {
            return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).displays;
        }

        bool sameRate (const std::optional<double>& a, const std::optional<double>& b) noexcept
        {
            return a.has_value() == b.has_value() && (! a.has_value() || *a == *b);
        }
    } // namespace
#endif

    void setFramePacing (FramePacing pacing)
    {
#if JUCE_LINUX || JUCE_BSD
        auto& list = displayList();
        auto& w = written();
        const auto count = (size_t) list.size();
        w.own.resize (count);
        w.written.resize (count, std::nullopt);

        for (size_t i = 0; i < count; ++i)
        {
            auto& rate = list.getReference ((int) i).verticalFrequencyHz;

            // Anything but what was written here last is the display's own, read
            // afresh by the framework (a NaN never equals itself, and is never
            // written here).
            if (! sameRate (rate, w.written[i]))
                w.own[i] = rate;

            rate = frameRateFor (pacing, w.own[i]);
            w.written[i] = rate;
        }
#else
        juce::ignoreUnused (pacing);
#endif
    }

    bool framePacingHolds() noexcept
    {
#if JUCE_LINUX || JUCE_BSD
        const auto& list = displayList();
        const auto& w = written();

        if ((size_t) list.size() != w.written.size())
            return false;

        for (size_t i = 0; i < w.written.size(); ++i)
            if (! sameRate (list.getReference ((int) i).verticalFrequencyHz, w.written[i]))
                return false;
#endif
        return true;
    }
} // namespace platform
