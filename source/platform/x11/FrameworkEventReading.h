#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace platform
{
    /** Makes the framework's reader of its X connection take turns with the
        rest of the message loop (see ReadingTurn).

        The framework reads its connection in one callback that loops while
        XPending() says there is more, and answers some events with round trips
        of its own (a ConfigureNotify with two to four, to learn where the
        window is); a client that keeps sending the window events keeps that
        loop going for as long as it sends, and the quit signals' pipe, the
        message queue that carries every quit, and the tick all wait behind it.
        The framework looks events up through its table of Xlib's functions;
        while one of these exists, the table's XPending and XNextEvent are ours:
        they count the events of a turn and say "nothing pending" once it is
        over, and the framework's own callback then returns to the loop; the
        events left in Xlib's queue are read in the loop's next pass. They also
        hand the framework only the ConfigureNotify events it can keep up with
        (see ConfigureCoalescing), so that what comes after a storm, a key
        press say, is reached at once.

        Make one once the framework has connected, on the message thread, and
        only one at a time; it puts the table back as it goes. Where the
        framework has no X connection, or off Linux, it does nothing.
    */
    class FrameworkEventReading final
    {
    public:
        FrameworkEventReading();
        ~FrameworkEventReading();

    private:
        struct Hooks;
        std::unique_ptr<Hooks> hooks;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrameworkEventReading)
    };
} // namespace platform
