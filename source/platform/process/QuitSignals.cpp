#include "platform/process/QuitSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace platform
{
    const int QuitSignals::signalsCaught[4] = { SIGTERM, SIGINT, SIGHUP, SIGQUIT };

#if JUCE_LINUX || JUCE_BSD
    namespace
    {
        // Read and written from a signal handler, so plain ints, set before any
        // handler that uses them is installed.
        volatile int pipeReadEnd = -1;
        volatile int pipeWriteEnd = -1;

        // Set once the handlers are meant to stay for the rest of the process.
        bool caughtForLife = false;

        // Read as the program loads, before the framework puts a handler of its
        // own in place for SIGINT.
        [[maybe_unused]] const bool readAtLoad = QuitSignals::wasIgnoredAtStart (SIGINT);

        extern "C" void writeQuitByte (int)
        {
            const auto savedErrno = errno;
            const char byte = 'q';

            // A full pipe already holds a request, so a failed write loses nothing.
            [[maybe_unused]] const auto written = ::write (pipeWriteEnd, &byte, 1);
            errno = savedErrno;
        }

        bool openPipe()
        {
            if (pipeReadEnd >= 0)
                return true;

            int fds[2];

            if (::pipe (fds) != 0)
                return false;

            for (auto fd : fds)
            {
                ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
                ::fcntl (fd, F_SETFD, FD_CLOEXEC);
            }

            pipeReadEnd = fds[0];
            pipeWriteEnd = fds[1];
            return true;
        }

        // The signals whose handling a QuitSignals changes: the quit signals, then SIGPIPE.
        constexpr int signalsChanged[] = { SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE };
        constexpr auto numSignalsChanged = sizeof (signalsChanged) / sizeof (signalsChanged[0]);

        bool installHandlers (struct sigaction* previous = nullptr)
        {
            if (! openPipe())
                return false;

            struct sigaction action
            {
            };
            action.sa_handler = writeQuitByte;
            sigemptyset (&action.sa_mask);
            action.sa_flags = SA_RESTART;

            struct sigaction ignore
            {
            };
            ignore.sa_handler = SIG_IGN;
            sigemptyset (&ignore.sa_mask);

            for (size_t i = 0; i < numSignalsChanged; ++i)
            {
                const auto sig = signalsChanged[i];
                sigaction (sig, sig == SIGPIPE || QuitSignals::wasIgnoredAtStart (sig) ? &ignore : &action, previous != nullptr ? previous + i : nullptr);
            }

            return true;
        }

        // The framework puts its SIGINT handler in place as it starts, whatever
        // SIGINT had; where it was ignored, one arriving before the application's
        // QuitSignals sets it back waits, blocked, and is then dropped unseen.
        void holdIgnoredInterrupts (bool hold)
        {
            if (! QuitSignals::wasIgnoredAtStart (SIGINT))
                return;

            sigset_t set;
            sigemptyset (&set);
            sigaddset (&set, SIGINT);
            pthread_sigmask (hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
        }
    } // namespace

    struct QuitSignals::Previous
    {
        struct sigaction actions[numSignalsChanged];
    };
#else
    struct QuitSignals::Previous
    {
    };
#endif

    bool QuitSignals::wasIgnoredAtStart (int sig)
    {
#if JUCE_LINUX || JUCE_BSD
        // Ignored on purpose by whoever started the program (nohup, a script's
        // background job). SIGTERM never counts: it is how a session ends its
        // programs.
        static const auto ignored = [] {
            sigset_t set;
            sigemptyset (&set);

            for (auto s : { SIGINT, SIGHUP, SIGQUIT })
            {
                struct sigaction current
                {
                };

                if (sigaction (s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
                    sigaddset (&set, s);
            }

            return set;
        }();

        return sigismember (&ignored, sig) == 1;
#else
        juce::ignoreUnused (sig);
        return false;
#endif
    }

    void QuitSignals::catchFromStartUp()
    {
#if JUCE_LINUX || JUCE_BSD
        caughtForLife = installHandlers();

        if (caughtForLife)
            holdIgnoredInterrupts (true);
#endif
    }

    QuitSignals::QuitSignals (Scope scope)
    {
#if JUCE_LINUX || JUCE_BSD
        // A program that did not choose to catch them (a test run) must still
        // end at once on Ctrl+C, whatever it is doing.
        if (! caughtForLife && scope == Scope::asTheProgramChose)
            return;

        // Again when caught from start-up, since the framework puts its own SIGINT
        // handler in place as it starts; anything that arrived before is still
        // waiting in the pipe.
        if (! caughtForLife)
            previous = std::make_unique<Previous>();

        if (! installHandlers (previous != nullptr ? previous->actions : nullptr))
        {
            previous = nullptr;
            return;
        }

        if (caughtForLife)
            holdIgnoredInterrupts (false);

        juce::LinuxEventLoop::registerFdCallback (pipeReadEnd, [this] (int) { handlePendingSignals(); });
        listening = true;
#else
        juce::ignoreUnused (scope);
#endif
    }

    QuitSignals::~QuitSignals()
    {
#if JUCE_LINUX || JUCE_BSD
        if (! listening)
            return;

        juce::LinuxEventLoop::unregisterFdCallback (pipeReadEnd);

        // Caught for life, the handlers stay: a signal during the rest of shutdown
        // still only writes to the pipe, which stays open until the process ends.
        if (previous != nullptr)
            for (size_t i = 0; i < numSignalsChanged; ++i)
                sigaction (signalsChanged[i], previous->actions + i, nullptr);
#endif
    }

    void QuitSignals::handlePendingSignals()
    {
#if JUCE_LINUX || JUCE_BSD
        char buffer[64];
        bool anyRequest = false;

        while (::read (pipeReadEnd, buffer, sizeof (buffer)) > 0)
            anyRequest = true;

        if (anyRequest)
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
#endif
    }
} // namespace platform
