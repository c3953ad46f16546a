#pragma once

namespace platform
{
    /** Gives any of standard input, output and error that the process was started
        without a /dev/null of its own.

        A descriptor the process was started without is the next one open() hands
        out: with standard output closed, the log would be written into whatever
        the framework or this program opens next (the X connection, or the quit
        signals' pipe, where a log line would read as a quit request). Call it
        before anything else is opened; the app does so as it loads.
    */
    void keepStandardStreamsOpen();
} // namespace platform
