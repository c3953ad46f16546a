/*
 * Turns a colour into a pixel value for the window's visual and sets it as the server-side
 * background. The colour goes channel by channel through scaledInto, which pixelFor joins into one
 * value.
 */
#include "platform/x11/WindowBackground.h"

#include <X11/Xutil.h>

namespace platform
{
    namespace
    {
        unsigned long scaledInto (juce::uint8 level, unsigned long mask) noexcept
        {
            // An empty mask has no set bit for the loop below to stop at.
            if (mask == 0)
                return 0;

            auto shift = 0;

            while (((mask >> shift) & 1u) == 0)
                ++shift;

            const auto maximum = mask >> shift;
            // Rounded to nearest: level 128 in mask 0xf800 gives (128 * 31 + 127) / 255 = 16,
            // shifted by 11 to 0x8000.
            return (((unsigned long) level * maximum + 127u) / 255u) << shift;
        }
    } // namespace

    unsigned long pixelFor (juce::Colour colour, unsigned long redMask, unsigned long greenMask, unsigned long blueMask, int depth) noexcept
    {
        // Shifting by 32 is undefined where long has 32 bits, so that depth gets its own constant.
        const auto all = depth >= 32 ? 0xffffffffu : ((1ul << depth) - 1u);
        const auto alphaMask = all & ~(redMask | greenMask | blueMask);

        return scaledInto (colour.getRed(), redMask) | scaledInto (colour.getGreen(), greenMask)
               | scaledInto (colour.getBlue(), blueMask) | alphaMask;
    }

    void fillUncoveredAreasWith (::Display* display, ::Window window, juce::Colour colour)
    {
        XWindowAttributes attributes;

        // Only TrueColor pixels are composed directly from the channel masks.
        if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.visual == nullptr
            || attributes.visual->c_class != TrueColor)
            return;

        const auto* visual = attributes.visual;

        XSetWindowAttributes changes {};
        changes.background_pixel = pixelFor (colour, visual->red_mask, visual->green_mask, visual->blue_mask, attributes.depth);
        changes.bit_gravity = NorthWestGravity;
        XChangeWindowAttributes (display, window, CWBackPixel | CWBitGravity, &changes);
    }
} // namespace platform
