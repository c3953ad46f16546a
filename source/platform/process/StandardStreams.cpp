/*
 * Walks descriptors 0 to 2 in ascending order and fills the closed ones with /dev/null.
 */
#include "platform/process/StandardStreams.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    #include <cerrno>
    #include <fcntl.h>
    #include <unistd.h>
#endif

namespace platform
{
    void keepStandardStreamsOpen()
    {
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        {
            if (::fcntl (fd, F_GETFD) != -1 || errno != EBADF)
                continue;

            const auto opened = ::open ("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);

            // open() takes the lowest free number: with only 1 closed it returns 1, already in
            // place, and closing it would undo the work.
            if (opened >= 0 && opened != fd)
            {
                ::dup2 (opened, fd);
                ::close (opened);
            }
        }
#endif
    }
} // namespace platform
