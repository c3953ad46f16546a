#include "QuitSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform
{
    const int QuitSignals::signalsCaught[3] = { SIGTERM, SIGINT, SIGHUP };

#if JUCE_LINUX || JUCE_BSD
    namespace
    {
        // Read and written from a signal handler, so plain ints, set before any
        // handler that uses them is installed.
        volatile int pipeReadEnd = -1;
        volatile int pipeWriteEnd = -1;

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

        // A descriptor the process was started without is the next one open()
        // hands out: with standard output closed, the log would be written into
        // whatever the framework or this file opens next (the X connection, or
        // this very pipe, where a log line would read as a quit request). Such
        // gaps are filled with /dev/null before anything else is opened.
        void keepStandardStreamsOpen()
        {
            for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
            {
                if (::fcntl (fd, F_GETFD) != -1 || errno != EBADF)
                    continue;

                const auto opened = ::open ("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);

                if (opened >= 0 && opened != fd)
                {
                    ::dup2 (opened, fd);
                    ::close (opened);
                }
            }
        }

        bool installHandlers()
        {
            keepStandardStreamsOpen();
            std::signal (SIGPIPE, SIG_IGN);

            if (! openPipe())
                return false;

            struct sigaction action
            {
            };
            action.sa_handler = writeQuitByte;
            sigemptyset (&action.sa_mask);
            action.sa_flags = SA_RESTART;

            for (auto sig : QuitSignals::signalsCaught)
                sigaction (sig, &action, nullptr);

            return true;
        }

        // Installed as the process loads, so that a request arriving while the
        // framework is still starting waits in the pipe instead of killing the
        // process with the signal's default action; it is acted on as soon as
        // the message loop listens to the pipe.
        [[maybe_unused]] const bool installedAtLoad = installHandlers();
    } // namespace
#endif

    QuitSignals::QuitSignals()
    {
#if JUCE_LINUX || JUCE_BSD
        // Again, since the framework puts its own SIGINT handler in place as it
        // starts; anything that arrived before is still waiting in the pipe.
        if (! installHandlers())
            return;

        juce::LinuxEventLoop::registerFdCallback (pipeReadEnd, [this] (int) { handlePendingSignals(); });
#endif
    }

    QuitSignals::~QuitSignals()
    {
#if JUCE_LINUX || JUCE_BSD
        // The handlers stay: a signal during the rest of shutdown still only writes
        // to the pipe, which stays open until the process ends.
        if (pipeReadEnd >= 0)
            juce::LinuxEventLoop::unregisterFdCallback (pipeReadEnd);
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
