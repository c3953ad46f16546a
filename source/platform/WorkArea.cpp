#include "platform/WorkArea.h"

#if JUCE_LINUX || JUCE_BSD
    #include "platform/XProperty.h"
#endif

namespace platform
{
    juce::Rectangle<int> usableArea (juce::Rectangle<int> displayArea, std::optional<juce::Rectangle<int>> workArea) noexcept
    {
        if (! workArea.has_value())
            return displayArea;

        const auto inside = displayArea.getIntersection (*workArea);
        return inside.isEmpty() ? displayArea : inside;
    }

    std::optional<juce::Rectangle<int>> workAreaOfDesktop (const std::vector<long>& values, long desktop) noexcept
    {
        // A window manager with one work area for all desktops writes just one.
        const auto count = (long) values.size() / 4;

        if (count == 0)
            return {};

        const auto first = (size_t) (juce::jlimit (0L, count - 1, desktop) * 4);
        const juce::Rectangle<int> area ((int) values[first], (int) values[first + 1], (int) values[first + 2], (int) values[first + 3]);

        if (area.isEmpty())
            return {};

        return area;
    }

#if JUCE_LINUX || JUCE_BSD
    namespace
    {
        std::vector<long> readRootCardinals (Display* display, const char* name)
        {
            std::vector<long> values;

            // As the signed ints the area is made of; a desktop number of
            // 0xFFFFFFFF (none) becomes -1, and so the first desktop.
            for (auto value : readProperty32 (display, DefaultRootWindow (display), XInternAtom (display, name, False), XA_CARDINAL))
                values.push_back ((long) (juce::int32) value);

            return values;
        }

        std::optional<juce::Rectangle<int>> readWorkArea (Display* display)
        {
            const auto desktop = readRootCardinals (display, "_NET_CURRENT_DESKTOP");
            return workAreaOfDesktop (readRootCardinals (display, "_NET_WORKAREA"), desktop.empty() ? 0 : desktop.front());
        }

        void applyWorkArea (std::optional<juce::Rectangle<int>> workArea)
        {
            // The list is public but handed out read-only; Desktop owns it as a plain,
            // non-const object and rebuilds it, all but this field, on its own.
            auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());

            for (auto& display : displays.displays)
            {
                // The property is in the server's pixels, the list in the framework's.
                const auto logicalWorkArea = workArea.has_value() ? std::optional (displays.physicalToLogical (*workArea)) : std::nullopt;
                display.userArea = usableArea (display.totalArea, logicalWorkArea);
            }
        }
    } // namespace
#endif

    void honourWorkArea (_XDisplay* connection)
    {
#if JUCE_LINUX || JUCE_BSD
        auto* own = connection == nullptr ? XOpenDisplay (nullptr) : nullptr;
        auto* display = connection != nullptr ? connection : own;
        applyWorkArea (display != nullptr ? readWorkArea (display) : std::nullopt);

        if (own != nullptr)
            XCloseDisplay (own);
#else
        juce::ignoreUnused (connection);
#endif
    }
} // namespace platform
