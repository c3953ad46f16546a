#include "platform/process/QuitSignals.h"
#include "support/MessagePump.h"
#include "support/QuitCountingApp.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
} // namespace

// Only the app catches the signals for its whole life; anything else that is
// built from the same code, this test program first, keeps Ctrl+C and kill
// working, an application object's own QuitSignals included, except while a
// QuitSignals made to catch them exists.
TEST (QuitSignals, OutsideTheAppTheSignalsKeepTheirDefaultActions)
{
    for (auto sig : platform::QuitSignals::signalsCaught)
        EXPECT_EQ (signalThatEndsAChild (sig), sig) << "before any QuitSignals";

    {
        test::QuitCountingApp app;
        const platform::QuitSignals signals; // as the application object has it

        for (auto sig : platform::QuitSignals::signalsCaught)
            EXPECT_EQ (signalThatEndsAChild (sig), sig) << "while an application's QuitSignals exists";
    }

    {
        test::QuitCountingApp app;
        const platform::QuitSignals signals { platform::QuitSignals::Scope::whileThisExists };

        for (auto sig : platform::QuitSignals::signalsCaught)
            EXPECT_EQ (signalThatEndsAChild (sig), 0) << "while one made to catch them exists";
    }

    for (auto sig : platform::QuitSignals::signalsCaught)
        EXPECT_EQ (signalThatEndsAChild (sig), sig) << "after a QuitSignals has gone";
}

// The signals come from the test itself, never from the terminal: for the
// moment it takes, the handling is this test's.
TEST (QuitSignals, EachQuitSignalBecomesAQuitRequestOnTheMessageThread)
{
    test::QuitCountingApp app;
    const platform::QuitSignals signals { platform::QuitSignals::Scope::whileThisExists };

    for (auto sig : platform::QuitSignals::signalsCaught)
    {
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
