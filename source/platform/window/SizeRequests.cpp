#include "platform/window/SizeRequests.h"

namespace platform
{
    SizeRequests::SizeRequests (juce::Point<int> initialSize) noexcept
        : ownSize (initialSize),
          lastAsked (initialSize)
    {
    }

    void SizeRequests::settlePendingRequest (juce::uint32 nowMs) noexcept
    {
        // Not answered in time: the window manager dropped it, which is no
        // refusal of a size either.
        if (askedAt.has_value() && nowMs - *askedAt > answerMs)
            askedAt.reset();
    }

    void SizeRequests::granted (juce::Point<int> size) noexcept
    {
        askedAt.reset();
        ownSize = size;
        refusals = 0;
        imposed = false;
    }

    void SizeRequests::asked (juce::Point<int> size, juce::uint32 nowMs) noexcept
    {
        settlePendingRequest (nowMs);
        lastAsked = size;
        askedAt = nowMs;
    }

    juce::Point<int> SizeRequests::earlierSize (juce::uint32 nowMs) noexcept
    {
        settlePendingRequest (nowMs);
        return ownSize;
    }

    SizeRequests::Answer SizeRequests::configured (juce::Point<int> size, juce::uint32 nowMs) noexcept
    {
        settlePendingRequest (nowMs);

        if (askedAt.has_value() && size == lastAsked)
        {
            granted (size);
            return Answer::take;
        }

        if (! imposed || askedAt.has_value() || (probedAt.has_value() && nowMs - *probedAt < probeIntervalMs))
            return Answer::take;

        probedAt = nowMs;
        refusals = maxRefusals - 1;
        return Answer::askEarlier;
    }

    SizeRequests::Answer SizeRequests::given (juce::Point<int> size, bool fits, juce::uint32 nowMs) noexcept
    {
        settlePendingRequest (nowMs);

        if (askedAt.has_value())
        {
            if (size == lastAsked)
            {
                granted (size);
                return Answer::take;
            }

            // A size of the window's own rule is the window manager catching up
            // with an earlier step of the grip, not a refusal.
            if (fits)
                return Answer::take;

            askedAt.reset();

            if (++refusals >= maxRefusals)
            {
                imposed = true;
                imposedSize = size;
                return Answer::take;
            }

            return imposed ? Answer::askEarlier : Answer::askFit;
        }

        if (imposed)
        {
            if (size == imposedSize)
                return Answer::take;

            // Let go of, or given another size: asked once for the earlier size,
            // and a refusal imposes the new one at once.
            if (size == ownSize)
            {
                granted (size);
                return Answer::take;
            }

            refusals = maxRefusals - 1;
            return Answer::askEarlier;
        }

        refusals = 0;

        if (fits)
        {
            ownSize = size;
            return Answer::take;
        }

        return Answer::askFit;
    }
} // namespace platform
