#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace test
{
    /** Makes sure this test process talks to an X server of its own.

        The first call starts Xvfb on a free display number (never the user's
        display) and points DISPLAY at it; the server is stopped when the process
        ends. The test runner's main() calls it before the framework starts.
    */
    void useVirtualDisplay();

    /** Runs the message loop for a while, so that posted messages, timers and
        asynchronous updates get their turn.
    */
    void pumpMessages (int milliseconds);

    /** Pumps messages until the condition holds or the bound runs out. */
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 10000);

    /** Captures what is written to std::cout while it lives, and counts flushes. */
    class CapturedOutput final
    {
    public:
        CapturedOutput();
        ~CapturedOutput();

        std::string text() const;
        int flushes() const noexcept;

    private:
        struct Buffer;
        std::unique_ptr<Buffer> buffer;
        std::streambuf* previous;
    };
} // namespace test
