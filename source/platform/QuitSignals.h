#pragma once

#include <juce_events/juce_events.h>

namespace platform
{
    /** Turns the desktop's ways of asking a program to end into a quit request.

        On Linux these are SIGTERM (session end, kill), SIGINT (Ctrl+C) and SIGHUP
        (the terminal went away). The handler only writes a byte to a pipe; the
        message thread reads it and calls the application's systemRequestedQuit(),
        so quitting takes the same path as a quit from a menu. JUCE's own SIGINT
        handler is replaced by this one. SIGPIPE is ignored: a log reader that has
        gone away must not take the clock with it.

        Create one while the message manager exists; on macOS the platform delivers
        quit requests itself and this does nothing.
    */
    class QuitSignals final
    {
    public:
        QuitSignals();
        ~QuitSignals();

        /** The signals that count as a request to quit. */
        static const int signalsCaught[3];

    private:
        void handlePendingSignals();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignals)
    };
} // namespace platform
