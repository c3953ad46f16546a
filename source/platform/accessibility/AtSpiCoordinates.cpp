#include "platform/accessibility/AtSpiCoordinates.h"

#include "platform/accessibility/AtSpiNodes.h"

namespace platform::atspi
{
    juce::Rectangle<int> extentsOf (const juce::AccessibilityHandler& handler, CoordType coordType)
    {
        const auto& component = handler.getComponent();
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        auto bounds = displays.logicalToPhysical (component.getScreenBounds());

        if (coordType == CoordType::window)
            if (auto* top = component.getTopLevelComponent())
                bounds -= displays.logicalToPhysical (top->getScreenBounds()).getPosition();

        if (coordType == CoordType::parent)
            if (auto* parent = AtSpiNodes::exposedParentOf (handler))
                bounds -= displays.logicalToPhysical (parent->getComponent().getScreenBounds()).getPosition();

        return bounds;
    }

    juce::Point<int> screenPointFor (const juce::AccessibilityHandler& handler, int x, int y, CoordType coordType)
    {
        const auto here = extentsOf (handler, coordType);
        const auto onScreen = extentsOf (handler, CoordType::screen);
        return juce::Desktop::getInstance().getDisplays().physicalToLogical (juce::Point<int> (x, y) - here.getPosition() + onScreen.getPosition());
    }
} // namespace platform::atspi
