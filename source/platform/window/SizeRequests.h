#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace platform
{
    /** When the window asks the window manager for a size of its own, and when
        it takes the size it was given.

        A floating window manager grants what the window asks; a tiling one (or
        a maximise, a full screen) answers with a size of its own, and asks
        again and again would be a tug of war of thousands of events a second.
        So a request answered with another size counts as refused, and after
        maxRefusals of them in a row the window takes what it is given and
        stops asking: it is imposed. While imposed, a size that differs from the
        one imposed (the window floated again, or another tile) is answered once
        with the size the window had before, which a floating window gets back.

        Pure: the caller says what it asked, what it was given and when, and
        does what the answer says.
    */
    class SizeRequests final
    {
    public:
        explicit SizeRequests (juce::Point<int> initialSize) noexcept;

        enum class Answer
        {
            take, // the size stays as given
            askFit, // ask for the nearest size of the window's own rule
            askEarlier // ask for earlierSize() back
        };

        /** The window asked for `size` itself at nowMs (a step of the grip, an answer above). */
        void asked (juce::Point<int> size, juce::uint32 nowMs) noexcept;

        /** The window was given `size` from outside at nowMs; `fits` says whether it
            is a size of the window's own rule already.
        */
        Answer given (juce::Point<int> size, bool fits, juce::uint32 nowMs) noexcept;

        /** The server itself reported the window `size` at nowMs, whether or
            not its size changed: a request granted shows here, and a restack
            (some window managers float a window again without resizing it).
            While imposed, at most once every probeIntervalMs, that is a cue to
            ask for the earlier size once.
        */
        Answer configured (juce::Point<int> size, juce::uint32 nowMs) noexcept;

        /** The last size of the window's own that the window manager granted. */
        juce::Point<int> earlierSize (juce::uint32 nowMs) noexcept;

        bool isImposed() const noexcept { return imposed; }

        /** The size the window last asked for. */
        juce::Point<int> lastRequest() const noexcept { return lastAsked; }

        /** Refused requests in a row before the window stops asking. */
        static constexpr int maxRefusals = 2;

        /** How long a request waits for its answer: a report later than this
            comes from outside (the request was dropped).
        */
        static constexpr juce::uint32 answerMs = 1000;

        /** The least time between two cues taken while imposed. */
        static constexpr juce::uint32 probeIntervalMs = 1000;

    private:
        void settlePendingRequest (juce::uint32 nowMs) noexcept;
        void granted (juce::Point<int> size) noexcept;

        juce::Point<int> ownSize, lastAsked, imposedSize;
        std::optional<juce::uint32> askedAt, probedAt;
        int refusals = 0;
        bool imposed = false;
    };
} // namespace platform
