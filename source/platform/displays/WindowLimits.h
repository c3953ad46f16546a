#pragma once

namespace platform
{
    /** The widest or highest a native window can be: X sizes windows with 16-bit
        numbers, and JUCE's document windows stop at 32768 anyway.
    */
    constexpr int largestWindowSize = 32767;
} // namespace platform
