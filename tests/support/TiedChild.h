#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace test
{
    /** Starts a program (looked up in PATH) that ends with this process, however
        this process ends, SIGKILL and a test's timeout included: the kernel
        sends it SIGKILL when the thread that started it goes (PR_SET_PDEATHSIG),
        so start it from the thread that lives longest, the main one. Its
        standard output and error go to /dev/null (a copy of the test's own
        output would keep CTest waiting for the pipe's end); closeInChild is a
        descriptor of this process it does not get. Returns its pid, or -1.
    */
    pid_t startTiedChild (const std::vector<std::string>& args, int closeInChild = -1);
} // namespace test
