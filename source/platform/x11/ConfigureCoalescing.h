#pragma once

// For the platform's own .cpp files that read X events; nothing outside
// source/platform includes it.
#include <juce_core/juce_core.h>

#include <X11/Xlib.h>

#include <vector>

namespace platform
{
    /** Which ConfigureNotify events the framework is handed while they come
        faster than it can answer them.

        The framework answers every ConfigureNotify by asking the server where
        the window is now (two to four round trips) and uses nothing of the
        event but its window and its sibling. Under a storm of them (a window
        manager answering every request, a client moving the window or sending
        it configure events) each round trip waits behind the storm's own
        requests at the server, the reader falls ever further behind, and a key
        press comes ever later. So a window's ConfigureNotify passes at once
        unless one of its own passed less than leastGapMs ago; then it is kept,
        the latest replacing the one kept before it. At the end of each turn of
        reading (see ReadingTurn) what is kept goes back to the head of the
        queue if nothing else is waiting, or if its gap is over. The last word
        on every window is always handled, and read from the server then, so
        it is never older than it would have been; a window that is not in a
        storm sees no change, since its queue is empty at the end of the turn.
    */
    class ConfigureCoalescing final
    {
    public:
        static constexpr double leastGapMs = 200.0;

        ConfigureCoalescing() = default;

        /** Whether `event` goes to the framework now; false keeps it. */
        bool passes (const XEvent& event, double nowMs);

        /** Takes back what is kept for `window`, for a reader that has nothing
            else to hand the framework, which then counts as passed; false when
            nothing is kept for it.
        */
        bool takeKept (::Window window, XEvent& event, double nowMs);

        /** A turn is over: what is to go back to the head of the queue, all of
            it when `queueEmpty`.
        */
        std::vector<XEvent> endTurn (double nowMs, bool queueEmpty);

        bool keepsAny() const noexcept { return ! kept.empty(); }

    private:
        struct Passed
        {
            ::Window window;
            double atMs;
        };

        bool gapIsOver (::Window window, double nowMs) const;
        void notePassed (::Window window, double nowMs);

        std::vector<Passed> passed;
        std::vector<XEvent> kept;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfigureCoalescing)
    };
} // namespace platform
