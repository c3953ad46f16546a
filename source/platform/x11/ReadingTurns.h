#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace platform
{
    /** How much one turn of reading X events may take before the reader hands
        the message loop back.

        The framework's loop waits in one poll() on every descriptor, then calls
        the reader of each one that is ready, one after the other; a reader that
        reads until its queue is empty never returns while another client keeps
        the queue full, and then nothing else on the loop runs: not the quit
        signals' pipe, not the message queue that carries the quit itself, not
        the clock's tick. A turn ends after mostEvents events, or once it has
        gone on for mostMilliseconds (an event the framework answers with round
        trips to the server can take a while under a storm), whichever comes
        first; it always takes at least one.
    */
    struct ReadingTurn
    {
        static constexpr int mostEvents = 256;
        static constexpr double mostMilliseconds = 4.0;

        static bool isOver (int eventsTaken, double millisecondsSpent) noexcept;
    };

    /** Turns for one reader of an X connection on the framework's message loop.

        The reader asks mayTakeAnother() before taking each event, and calls
        took() once it has; the first ask after a turn ended starts the next
        one. Once the turn is over the reader must return to the loop. What it
        leaves in Xlib's queue the socket no longer announces, so when the turn
        ended with events still queued, `readAgain` is called from the loop's
        next pass, after every other ready descriptor has had its go; events
        still unread on the socket wake the reader through its own descriptor.
        Linux only; elsewhere the reader has every turn to itself.
    */
    class ReadingTurns final
    {
    public:
        explicit ReadingTurns (std::function<void()> readAgain);
        ~ReadingTurns();

        /** Whether this turn may take one more event. `stillQueued` says whether
            events would be left waiting if it may not.
        */
        bool mayTakeAnother (bool stillQueued);

        void took() noexcept { ++taken; }

        /** Whether the turn in progress has had its share, for a reader in the
            middle of taking an event; the turn ends at the next ask.
        */
        bool hasHadItsShare() const;

        /** The reader found nothing more: the next ask starts a fresh turn. */
        void finished() noexcept { inTurn = false; }

        /** Has `readAgain` called from the loop's next pass, for events the
            reader put back in Xlib's queue itself.
        */
        void readAgainSoon();

    private:
        void handleWake();

        std::function<void()> readAgain;
        int wakeFd = -1;
        bool inTurn = false;
        int taken = 0;
        double turnStartedMs = 0.0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadingTurns)
    };
} // namespace platform
