/*
 * Converts between the framework's logical pixels and the physical pixels of readers, and holds
 * text offsets within a text. extentsOf is the base: screenPointFor calls it twice to find the
 * origin that a reader's point is relative to.
 */
#include "platform/accessibility/AtSpiCoordinates.h"

#include "platform/accessibility/AtSpiNodes.h"

namespace platform::atspi
{
    // Both rectangles are made physical before they are subtracted. At a scale of 2, a component
    // at logical (100, 50) in a window at (80, 20) gives (200, 100) less (160, 40), so (40, 60).
    // Without an exposed parent, parent coordinates stay screen ones.
    juce::Rectangle<int> extentsOf (const juce::AccessibilityHandler& handler, CoordType coordType)
    {
        const auto& component = handler.getComponent();
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        auto bounds = displays.logicalToPhysical (component.getScreenBounds());

        if (coordType == CoordType::window)
            if (auto* top = component.getTopLevelComponent())
                bounds -= displays.logicalToPhysical (top->getScreenBounds()).getPosition();

        if (coordType == CoordType::parent)
            if (auto* parent = AtSpiTree::exposedParentOf (handler))
                bounds -= displays.logicalToPhysical (parent->getComponent().getScreenBounds()).getPosition();

        return bounds;
    }

    juce::Point<int> screenPointFor (const juce::AccessibilityHandler& handler, juce::int32 x, juce::int32 y, CoordType coordType)
    {
        const auto here = extentsOf (handler, coordType).getPosition();
        const auto onScreen = extentsOf (handler, CoordType::screen).getPosition();
        const auto held = [] (juce::int64 v) { return (int) juce::jlimit ((juce::int64) -farthestCoordinate, (juce::int64) farthestCoordinate, v); };
        // The handler's screen position less its relative one is the origin. With (200, 100) and
        // (40, 60) that is (160, 40), so a reader's (50, 70) becomes (210, 110).
        const juce::Point<int> physical (held ((juce::int64) x - here.x + onScreen.x), held ((juce::int64) y - here.y + onScreen.y));
        return juce::Desktop::getInstance().getDisplays().physicalToLogical (physical);
    }

    juce::Range<int> textRangeWithin (juce::int64 start, juce::int64 end, int length) noexcept
    {
        const auto within = [length] (juce::int64 v) { return (int) juce::jlimit ((juce::int64) 0, (juce::int64) length, v); };
        // A reversed range becomes empty at its start: 5 to 2 in a text of 10 gives [5, 5), and -3
        // to 20 gives [0, 10).
        return { within (start), within (juce::jmax (start, end)) };
    }

} // namespace platform::atspi
