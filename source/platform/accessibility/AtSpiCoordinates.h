#pragma once

#include "platform/accessibility/AtSpiConstants.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform::atspi
{
    //==============================================================================
    /** Where a node is, in the physical pixels readers count in, relative to
        the screen, its window or its exposed parent.
    */
    juce::Rectangle<int> extentsOf (const juce::AccessibilityHandler& handler, CoordType coordType);

    /** A point a reader gives relative to one of those, on the screen in the
        framework's logical pixels. Any 32-bit point may come: the sum is taken
        in 64 bits and the result held within farthestCoordinate, far off every
        screen and near enough to 0 that the framework's own sums on it (a point
        less a window's position) cannot overflow.
    */
    juce::Point<int> screenPointFor (const juce::AccessibilityHandler& handler, juce::int32 x, juce::int32 y, CoordType coordType);

    constexpr int farthestCoordinate = 1 << 30;

    /** A range of text a reader gives, [start, end) in 64 bits, within the text. */
    juce::Range<int> textRangeWithin (juce::int64 start, juce::int64 end, int length) noexcept;
} // namespace platform::atspi
