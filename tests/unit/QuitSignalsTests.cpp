#include "platform/process/QuitSignals.h"
#include "support/MessagePump.h"
#include "support/QuitCountingApp.h"
#include "support/VirtualDisplay.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
    // The signal that ended a child of this process that raised sig, or 0 when
    // the child lived on to exit by itself.
    int signalThatEndsAChild (int sig)
    {
        const auto child = ::fork();

        if (child == 0)
        {
            ::raise (sig);
            ::_exit (0);
        }

        int status = 0;
        ::waitpid (child, &status, 0);
        return WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    }

    // What a child raising sig ends with where nothing of ours catches it: what
    // this run was started with ignoring, it ignores too.
    int defaultEnd (int sig)
    {
        return test::ignoredWhenTheRunStarted (sig) ? 0 : sig;
    }

    bool ignoredNow (int sig)
    {
        struct sigaction current
        {
        };
        sigaction (sig, nullptr, &current);
        return current.sa_handler == SIG_IGN;
    }
} // namespace

// Only the app catches the signals for its whole life; anything else that is
// built from the same code, this test program first, keeps Ctrl+C and kill
// working, an application object's own QuitSignals included, except while a
// QuitSignals made to catch them exists.
TEST (QuitSignals, OutsideTheAppTheSignalsKeepTheirDefaultActions)
{
    for (auto sig : platform::QuitSignals::signalsCaught)
        EXPECT_EQ (signalThatEndsAChild (sig), defaultEnd (sig)) << "before any QuitSignals";

    {
        test::QuitCountingApp app;
        const platform::QuitSignals signals; // as the application object has it

        for (auto sig : platform::QuitSignals::signalsCaught)
            EXPECT_EQ (signalThatEndsAChild (sig), defaultEnd (sig)) << "while an application's QuitSignals exists";
    }

    {
        test::QuitCountingApp app;
        const platform::QuitSignals signals { platform::QuitSignals::Scope::whileThisExists };

        for (auto sig : platform::QuitSignals::signalsCaught)
            EXPECT_EQ (signalThatEndsAChild (sig), 0) << "while one made to catch them exists";
    }

    for (auto sig : platform::QuitSignals::signalsCaught)
        EXPECT_EQ (signalThatEndsAChild (sig), defaultEnd (sig)) << "after a QuitSignals has gone";
}

// The signals come from the test itself, never from the terminal: for the
// moment it takes, the handling is this test's.
TEST (QuitSignals, EachQuitSignalBecomesAQuitRequestOnTheMessageThread)
{
    test::QuitCountingApp app;
    const platform::QuitSignals signals { platform::QuitSignals::Scope::whileThisExists };

    for (auto sig : platform::QuitSignals::signalsCaught)
    {
        // Whoever started the run meant that one to be ignored; SIGTERM is caught
        // whatever it had.
        if (test::ignoredWhenTheRunStarted (sig))
        {
            EXPECT_TRUE (ignoredNow (sig)) << sig << " was ignored when the run started";
            continue;
        }

        const auto before = app.quitRequests;
        std::raise (sig);

        // The handler itself only writes to a pipe: nothing happens until the
        // message loop reads it.
        EXPECT_EQ (app.quitRequests, before) << sig;
        EXPECT_TRUE (test::pumpUntil ([&] { return app.quitRequests == before + 1; }))
            << sig;
    }

    // A burst is one request or a few, never a crash or a lost one.
    for (int i = 0; i < 200; ++i)
        std::raise (platform::QuitSignals::signalsCaught[i % 3]);

    const auto before = app.quitRequests;
    EXPECT_TRUE (test::pumpUntil ([&] { return app.quitRequests > before; }));
}

TEST (QuitSignals, ABrokenPipeDoesNotEndTheProcess)
{
    test::QuitCountingApp app;
    const platform::QuitSignals signals { platform::QuitSignals::Scope::whileThisExists };

    int fds[2];
    ASSERT_EQ (::pipe (fds), 0);
    ::close (fds[0]);

    const char byte = 'x';
    EXPECT_EQ (::write (fds[1], &byte, 1), -1);
    EXPECT_EQ (errno, EPIPE);
    ::close (fds[1]);
}

// The tests above, run again by a test program started as a script's
// background job (SIGINT and SIGQUIT ignored), under nohup (SIGHUP), and with
// SIGTERM ignored too, which must still be caught.
TEST (QuitSignals, TheTestsHoldWhateverDispositionsTheRunInherits)
{
    const std::vector<std::pair<const char*, std::vector<int>>> starts {
        { "a script's background job", { SIGINT, SIGQUIT } },
        { "nohup", { SIGHUP } },
        { "all four ignored", { SIGINT, SIGQUIT, SIGHUP, SIGTERM } },
    };

    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=QuitSignals.*:-QuitSignals.TheTestsHoldWhateverDispositionsTheRunInherits";
    char* argv[] = { program.data(), filter.data(), nullptr };

    for (const auto& [how, ignored] : starts)
    {
        int fds[2];
        ASSERT_EQ (::pipe (fds), 0);

        const auto child = ::fork();

        if (child == 0)
        {
            // Only what is safe between fork and exec.
            for (auto sig : platform::QuitSignals::signalsCaught)
                ::signal (sig, SIG_DFL);

            for (auto sig : ignored)
                ::signal (sig, SIG_IGN);

            ::dup2 (fds[1], STDOUT_FILENO);
            ::dup2 (fds[1], STDERR_FILENO);
            ::close (fds[0]);
            ::close (fds[1]);
            ::execv (argv[0], argv);
            ::_exit (127);
        }

        ::close (fds[1]);
        std::string output;
        char buffer[4096];
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;

        for (;;)
        {
            pollfd readable { fds[0], POLLIN, 0 };

            if (::poll (&readable, 1, 100) > 0)
            {
                const auto got = ::read (fds[0], buffer, sizeof (buffer));

                if (got <= 0)
                    break;

                output.append (buffer, (size_t) got);
            }

            if (juce::Time::getMillisecondCounter() > deadline)
            {
                ::kill (child, SIGKILL);
                output += "\n(still running after 60 s: killed)";
                break;
            }
        }

        ::close (fds[0]);
        int status = 0;
        ::waitpid (child, &status, 0);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "started as " << how << ", the tests said:\n"
                                                                      << output;
        EXPECT_NE (output.find ("[  PASSED  ] 3 tests"), std::string::npos) << how << ":\n"
                                                                            << output;
    }
}
