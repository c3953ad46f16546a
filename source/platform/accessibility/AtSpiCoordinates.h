#pragma once

#include "platform/accessibility/AtSpiConstants.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform::atspi
{
    //==============================================================================
    /** Where a node is, in the physical pixels readers count in, relative to
        the screen, its window or its exposed parent; and a point a reader
        gives in one of those, on the screen in the framework's logical pixels.
    */
    juce::Rectangle<int> extentsOf (const juce::AccessibilityHandler& handler, CoordType coordType);

    juce::Point<int> screenPointFor (const juce::AccessibilityHandler& handler, int x, int y, CoordType coordType);
} // namespace platform::atspi
