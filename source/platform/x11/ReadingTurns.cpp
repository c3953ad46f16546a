#include "platform/x11/ReadingTurns.h"

#if JUCE_LINUX || JUCE_BSD
    #include <cstdint>
    #include <sys/eventfd.h>
    #include <unistd.h>
#endif

namespace platform
{
    bool ReadingTurn::isOver (int eventsTaken, double millisecondsSpent) noexcept
    {
        return eventsTaken >= mostEvents || (eventsTaken > 0 && millisecondsSpent >= mostMilliseconds);
    }

    //==============================================================================
    ReadingTurns::ReadingTurns (std::function<void()> readAgainIn)
        : readAgain (std::move (readAgainIn))
    {
#if JUCE_LINUX || JUCE_BSD
        // A descriptor of the loop's own, so that the next turn comes from the
        // same poll() as everything else, in its place, and never from inside
        // another callback.
        wakeFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

        if (wakeFd >= 0)
            juce::LinuxEventLoop::registerFdCallback (wakeFd, [this] (int) { handleWake(); });
#endif
    }

    ReadingTurns::~ReadingTurns()
    {
#if JUCE_LINUX || JUCE_BSD
        if (wakeFd < 0)
            return;

        juce::LinuxEventLoop::unregisterFdCallback (wakeFd);
        ::close (wakeFd);
#endif
    }

    bool ReadingTurns::mayTakeAnother (bool stillQueued)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (! inTurn)
        {
            inTurn = true;
            taken = 0;
            turnStartedMs = now;
        }

        // Without a descriptor to come back through, the reader keeps the turn.
        if (wakeFd < 0 || ! ReadingTurn::isOver (taken, now - turnStartedMs))
            return true;

        inTurn = false;

        if (stillQueued)
            readAgainSoon();

        return false;
    }

    bool ReadingTurns::hasHadItsShare() const
    {
        return inTurn && ReadingTurn::isOver (taken, juce::Time::getMillisecondCounterHiRes() - turnStartedMs);
    }

    void ReadingTurns::readAgainSoon()
    {
#if JUCE_LINUX || JUCE_BSD
        const std::uint64_t one = 1;

        // A counter already above zero has a wake pending: nothing is lost.
        [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof (one));
#endif
    }

    void ReadingTurns::handleWake()
    {
#if JUCE_LINUX || JUCE_BSD
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read (wakeFd, &count, sizeof (count));
#endif
        readAgain();
    }
} // namespace platform
