#include "platform/FrameRate.h"

namespace platform
{
    double limitedRate (std::optional<double> reportedHz, double maxHz) noexcept
    {
        // An unknown rate stands for the framework's own fallback of 100 Hz; a
        // server without real modes (Xvfb) makes it 0 / 0, not a number.
        const auto reported = reportedHz.value_or (0.0);
        return reported > 0.0 && reported <= maxHz ? reported : maxHz;
    }

    void limitFrameRate (double maxHz)
    {
#if JUCE_LINUX || JUCE_BSD
        // The list is public but handed out read-only; Desktop owns it as a plain,
        // non-const object, and only the peers' repaint timers read this field.
        auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());

        for (auto& display : displays.displays)
            display.verticalFrequencyHz = limitedRate (display.verticalFrequencyHz, maxHz);
#else
        juce::ignoreUnused (maxHz);
#endif
    }
} // namespace platform
