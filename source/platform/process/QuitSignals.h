#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace platform
{
    /** Turns the desktop's ways of asking a program to end into a quit request.

        On Linux these are SIGTERM (session end, kill), SIGINT (Ctrl+C), SIGHUP
        (the terminal went away) and SIGQUIT (the Quit of the application menu the
        Xfce and MATE global menu applets draw, which sends it). The handler only writes a byte to a pipe; the
        message thread reads it and calls the application's systemRequestedQuit(),
        so quitting takes the same path as a quit from a menu. JUCE's own SIGINT
        handler is replaced by this one. SIGPIPE is ignored: a log reader that has
        gone away must not take the clock with it. SIGHUP, SIGINT or SIGQUIT
        ignored when the process started (nohup, a script's background job) stay
        ignored; SIGTERM is caught whatever it had.

        Create one while the message manager exists; on macOS the platform delivers
        quit requests itself and this does nothing. Only a program that has chosen
        to catch the signals for its whole life, with catchFromStartUp(), hears them
        through the application's own QuitSignals: anything else built from this
        code, the unit tests first, keeps their default actions, Ctrl+C included,
        unless one is made to catch them while it exists. When that one goes, the
        signals get back what they had before it.
    */
    class QuitSignals final
    {
    public:
        enum class Scope
        {
            asTheProgramChose, // caught only where catchFromStartUp() was called
            whileThisExists // caught until this object goes (a test of the handling)
        };

        explicit QuitSignals (Scope scope = Scope::asTheProgramChose);
        ~QuitSignals();

        /** Catches the quit signals from now until the process ends.

            The app calls this as it loads, so that a request arriving while the
            framework is still starting waits in the pipe, instead of ending the
            process with the signal's default action, and is acted on once a
            QuitSignals listens. Only the app's own executable does this: any other
            program built from this code keeps the default actions, Ctrl+C included.
        */
        static void catchFromStartUp();

        /** Whether SIGINT, SIGHUP or SIGQUIT was ignored as this process started
            (read as it loads), and so stays ignored; SIGTERM never is.
        */
        static bool wasIgnoredAtStart (int sig);

        /** The signals that count as a request to quit. */
        static const int signalsCaught[4];

    private:
        void handlePendingSignals();

        // What the signals had before this object, given back when it goes.
        struct Previous;
        std::unique_ptr<Previous> previous;
        bool listening = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignals)
    };
} // namespace platform
