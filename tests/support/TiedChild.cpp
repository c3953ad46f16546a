#include "support/TiedChild.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test
{
    pid_t startTiedChild (const std::vector<std::string>& args, int closeInChild)
    {
        if (args.empty())
            return -1;

        // Everything the child needs is made before the fork: between fork and
        // exec in a process with threads only async-signal-safe calls are allowed.
        std::vector<char*> argv;

        for (auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));

        argv.push_back (nullptr);

        // Closed by a successful exec; a failed one writes its errno here first.
        int report[2];

        if (::pipe2 (report, O_CLOEXEC) != 0)
            return -1;

        const auto parent = ::getpid();
        const auto child = ::fork();

        if (child != 0)
        {
            ::close (report[1]);
            int error = 0;
            const auto failed = child < 0 || ::read (report[0], &error, sizeof (error)) > 0;
            ::close (report[0]);

            if (failed && child > 0)
                ::waitpid (child, nullptr, 0);

            return failed ? -1 : child;
        }

        ::close (report[0]);

        ::prctl (PR_SET_PDEATHSIG, SIGKILL);

        // The parent may have gone before the line above: then nobody would tell.
        if (::getppid() != parent)
            ::_exit (1);

        if (closeInChild >= 0)
            ::close (closeInChild);

        if (const auto null = ::open ("/dev/null", O_RDWR); null >= 0)
        {
            ::dup2 (null, STDOUT_FILENO);
            ::dup2 (null, STDERR_FILENO);

            if (null > STDERR_FILENO)
                ::close (null);
        }

        ::execvp (argv[0], argv.data());
        const auto error = errno;
        [[maybe_unused]] const auto written = ::write (report[1], &error, sizeof (error));
        ::_exit (127);
    }
} // namespace test
