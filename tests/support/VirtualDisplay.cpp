#include "VirtualDisplay.h"

#include "platform/process/QuitSignals.h"
#include "support/TiedChild.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace test
{
    namespace
    {
        // Read from a signal handler, so plain values. A forked child (a death
        // test's) shares the server's number but not the server.
        volatile pid_t serverPid = 0;
        volatile pid_t serverOwner = 0;

        void stopServer()
        {
            if (serverPid > 0 && serverOwner == ::getpid())
            {
                ::kill (serverPid, SIGTERM);
                ::waitpid (serverPid, nullptr, 0);
                serverPid = 0;
            }
        }

        extern "C" void endRun (int sig)
        {
            if (serverPid > 0 && serverOwner == ::getpid())
                ::kill (serverPid, SIGTERM);

            ::signal (sig, SIG_DFL);
            ::raise (sig);
        }

        // Xvfb picks a free display number itself and writes it to the given fd
        // once it is ready for clients, so there is no race and no fixed number.
        void startServer()
        {
            int fds[2];
            if (::pipe (fds) != 0)
                throw std::runtime_error ("pipe failed");

            const auto spawned = startTiedChild ({ "Xvfb", "-displayfd", std::to_string (fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp" }, fds[0]);
            ::close (fds[1]);
            serverPid = spawned;

            if (spawned < 0)
            {
                ::close (fds[0]);
                throw std::runtime_error ("could not start Xvfb");
            }

            std::string number;
            char c;
            while (::read (fds[0], &c, 1) == 1 && c != '\n')
                number += c;

            ::close (fds[0]);

            if (number.empty())
                throw std::runtime_error ("Xvfb did not report a display");

            serverOwner = ::getpid();

            ::setenv ("DISPLAY", (":" + number).c_str(), 1);
            std::atexit (stopServer);
        }
    } // namespace

    void useVirtualDisplay()
    {
        if (serverPid == 0)
            startServer();
    }

    bool ignoredWhenTheRunStarted (int sig)
    {
        // As the app reads it, as the program loads.
        return platform::QuitSignals::wasIgnoredAtStart (sig);
    }

    void endRunOnQuitSignals()
    {
        struct sigaction action
        {
        };
        action.sa_handler = endRun;
        sigemptyset (&action.sa_mask);

        // As the app does: what the run was started with ignoring stays ignored.
        for (auto sig : { SIGINT, SIGTERM, SIGHUP })
            if (! ignoredWhenTheRunStarted (sig))
                sigaction (sig, &action, nullptr);
            else
                ::signal (sig, SIG_IGN);
    }
} // namespace test
