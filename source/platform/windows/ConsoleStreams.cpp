#include "platform/process/StandardStreams.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace platform
{
    namespace
    {
        bool hasHandle (DWORD stream)
        {
            const auto handle = ::GetStdHandle (stream);
            return handle != nullptr && handle != INVALID_HANDLE_VALUE;
        }

        void reopen (FILE* stream, const char* path, const char* mode)
        {
            if (std::freopen (path, mode, stream) == nullptr)
                std::freopen ("NUL", mode, stream);
        }
    } // namespace

    // A GUI program on Windows gets no console of its own. Standard output
    // redirected to a file or a pipe is handed over as a handle, and the C
    // runtime writes there already; with none, the console of whoever started
    // the clock (cmd, PowerShell, Windows Terminal) is borrowed, so the log
    // lines appear where it was typed; started from the Start menu or
    // Explorer there is no console, and the streams go to NUL, so a log line
    // is written to nobody rather than failing.
    //
    // The lines are written as they are on Linux, each ended by a line feed
    // alone, which consoles show as a new line: a reader of the log gets the
    // same bytes from either build.
    void keepStandardStreamsOpen()
    {
        const bool hadOutput = hasHandle (STD_OUTPUT_HANDLE);
        const bool hadError = hasHandle (STD_ERROR_HANDLE);
        const bool hadInput = hasHandle (STD_INPUT_HANDLE);

        if (! (hadOutput && hadError && hadInput))
        {
            const bool attached = ::AttachConsole (ATTACH_PARENT_PROCESS) != 0;

            if (! hadOutput)
                reopen (stdout, attached ? "CONOUT$" : "NUL", "w");

            if (! hadError)
                reopen (stderr, attached ? "CONOUT$" : "NUL", "w");

            if (! hadInput)
                reopen (stdin, attached ? "CONIN$" : "NUL", "r");
        }

        ::_setmode (::_fileno (stdout), _O_BINARY);
    }
} // namespace platform
