#include "platform/timing/SecondTicks.h"

#include <chrono>
#include <thread>

#if JUCE_LINUX
    #include <cerrno>
    #include <ctime>
    #include <sys/timerfd.h>
    #include <unistd.h>
#endif

namespace platform
{
    class SecondTicks::Source
    {
    public:
        virtual ~Source() = default;
        virtual void start() = 0;
        virtual void stop() = 0;
        virtual bool isRunning() const = 0;
    };

    //==============================================================================
    // The framework's timer, armed tickLeadMs ahead of each second; the tick
    // waits out the rest on the message thread.
    class SecondTicks::TimerSource final : public Source,
                                           private juce::Timer
    {
    public:
        explicit TimerSource (SecondTicks& t)
            : ticks (t)
        {
        }

        ~TimerSource() override { stopTimer(); }

        void start() override { armTick(); }
        void stop() override { stopTimer(); }
        bool isRunning() const override { return isTimerRunning(); }

    private:
        void timerCallback() override
        {
            const auto firedAt = juce::Time::currentTimeMillis();

            switch (tickActionFor (firedAt, ticks.nextSecondMs))
            {
                case TickAction::rearm:
                    armTick();
                    return;

                case TickAction::waitThenPaint:
                    // Started here, just ahead of the second, the timer keeps coming
                    // just ahead of each one (see keepTicking).
                    if (getTimerInterval() != 1000)
                        startTimer (1000);

                    // At most a few milliseconds of the message thread, once a second.
                    std::this_thread::sleep_until (std::chrono::system_clock::time_point (std::chrono::milliseconds (ticks.nextSecondMs)));
                    break;

                case TickAction::paint:
                    break;
            }

            ticks.onSecond();
            keepTicking (firedAt);
        }

        void keepTicking (juce::int64 firedAt)
        {
            const auto nextBoundary = nextSecondAfter (juce::Time::currentTimeMillis());

            // A tick that came on time leaves the timer running once a second from
            // here. Any other (late, early, or after the clock was changed) is
            // armed afresh from the wall clock, so the face never shows a second
            // late, twice, or not at all.
            if (getTimerInterval() == 1000 && isOnTime (firedAt, ticks.nextSecondMs) && nextBoundary == ticks.nextSecondMs + 1000)
            {
                ticks.nextSecondMs = nextBoundary;
                return;
            }

            armTick();
        }

        void armTick()
        {
            const auto now = juce::Time::currentTimeMillis();
            ticks.nextSecondMs = nextSecondAfter (now);
            startTimer (msUntilNextTick (now));
        }

        SecondTicks& ticks;
    };

    //==============================================================================
#if JUCE_LINUX
    class SecondTicks::WallClockSource final : public Source
    {
    public:
        explicit WallClockSource (SecondTicks& t)
            : ticks (t),
              fd (::timerfd_create (CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC))
        {
            jassert (fd >= 0);
        }

        ~WallClockSource() override
        {
            stop();

            if (fd >= 0)
                ::close (fd);
        }

        void start() override
        {
            if (! listening)
            {
                juce::LinuxEventLoop::registerFdCallback (fd, [this] (int) { woken(); });
                listening = true;
            }

            armForNextSecond();
        }

        void stop() override
        {
            if (listening)
                juce::LinuxEventLoop::unregisterFdCallback (fd);

            listening = false;
            const itimerspec disarmed {};
            ::timerfd_settime (fd, 0, &disarmed, nullptr);
        }

        bool isRunning() const override { return listening; }

    private:
        void woken()
        {
            juce::uint64 expirations = 0;
            const auto got = ::read (fd, &expirations, sizeof (expirations));
            const auto wake = got == (ssize_t) sizeof (expirations) ? Wake::due
                              : (got < 0 && errno == ECANCELED)     ? Wake::clockSet
                                                                    : Wake::nothing;

            // The framework's approximate millisecond counter, which its readers
            // (a button's press time, a menu's hover delay) expect to be fresh, is
            // brought up to date by every wake-up of the message thread that we
            // make; the framework's timer thread used to do it ten times a second.
            juce::Time::getMillisecondCounter();

            const auto now = juce::Time::currentTimeMillis();

            switch (actionOnWake (wake, now, ticks.nextSecondMs))
            {
                case WakeAction::tick:
                    ticks.onSecond();
                    armForNextSecond();

                    // The framework's long timers wait for this moment
                    // (platform::timerWakeMs): called here, after the paint, they
                    // cost no wake-up of their own and do not delay the second.
                    juce::Timer::callPendingTimersSynchronously();
                    break;

                case WakeAction::waitForTheSecond:
                    // The reading is behind the timer (a clock made to differ from
                    // the kernel's, say): wait the rest of the second out by the
                    // reading, not by the clock the kernel has.
                    armAfter (ticks.nextSecondMs - now);
                    break;

                case WakeAction::sleepOn:
                    break;
            }
        }

        void armForNextSecond()
        {
            ticks.nextSecondMs = nextSecondAfter (juce::Time::currentTimeMillis());

            itimerspec at {};
            at.it_value.tv_sec = (time_t) (ticks.nextSecondMs / 1000);
            at.it_value.tv_nsec = (long) (ticks.nextSecondMs % 1000) * 1'000'000;

            // Set before 1970, the clock has no whole second the kernel will wait for.
            if (at.it_value.tv_sec < 0 || ::timerfd_settime (fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &at, nullptr) != 0)
                armAfter (ticks.nextSecondMs - juce::Time::currentTimeMillis());
        }

        void armAfter (juce::int64 ms)
        {
            ms = juce::jlimit ((juce::int64) 1, (juce::int64) 1000, ms);
            itimerspec in {};
            in.it_value.tv_nsec = (long) ms * 1'000'000;

            if (ms == 1000)
            {
                in.it_value.tv_sec = 1;
                in.it_value.tv_nsec = 0;
            }

            ::timerfd_settime (fd, 0, &in, nullptr);
        }

        SecondTicks& ticks;
        const int fd;
        bool listening = false;
    };
#endif

    //==============================================================================
    SecondTicks::SecondTicks (std::function<void()> callback, Pacer pacer)
        : onSecond (std::move (callback))
    {
#if JUCE_LINUX
        if (pacer == Pacer::wallClock)
            source = std::make_unique<WallClockSource> (*this);
#endif

        if (source == nullptr)
            source = std::make_unique<TimerSource> (*this);

        juce::ignoreUnused (pacer);
    }

    SecondTicks::~SecondTicks() = default;

    void SecondTicks::start()
    {
        source->start();
    }

    void SecondTicks::stop()
    {
        source->stop();
    }

    bool SecondTicks::isRunning() const noexcept
    {
        return source->isRunning();
    }

    SecondTicks::Pacer SecondTicks::bestPacer() noexcept
    {
#if JUCE_LINUX
        return Pacer::wallClock;
#else
        return Pacer::timer;
#endif
    }

    //==============================================================================
    juce::int64 SecondTicks::nextSecondAfter (juce::int64 millisSinceEpoch) noexcept
    {
        // The modulo is taken so that clocks set before 1970 still land on a boundary.
        return millisSinceEpoch - (((millisSinceEpoch % 1000) + 1000) % 1000) + 1000;
    }

    bool SecondTicks::isBeforeTick (juce::int64 nowMs, juce::int64 boundaryMs) noexcept
    {
        return nowMs < boundaryMs && boundaryMs - nowMs <= 1000;
    }

    SecondTicks::WakeAction SecondTicks::actionOnWake (Wake wake, juce::int64 nowMs, juce::int64 boundaryMs) noexcept
    {
        switch (wake)
        {
            case Wake::clockSet:
                return WakeAction::tick;

            case Wake::due:
                return isBeforeTick (nowMs, boundaryMs) ? WakeAction::waitForTheSecond : WakeAction::tick;

            case Wake::nothing:
                break;
        }

        return WakeAction::sleepOn;
    }

    int SecondTicks::msUntilNextTick (juce::int64 millisSinceEpoch) noexcept
    {
        return (int) juce::jmax ((juce::int64) 1, nextSecondAfter (millisSinceEpoch) - millisSinceEpoch - tickLeadMs);
    }

    SecondTicks::TickAction SecondTicks::tickActionFor (juce::int64 nowMs, juce::int64 boundaryMs) noexcept
    {
        if (! isBeforeTick (nowMs, boundaryMs))
            return TickAction::paint;

        // One more than the lead: a reading in whole milliseconds may be up to one
        // behind the time it stands for.
        return boundaryMs - nowMs <= tickLeadMs + 1 ? TickAction::waitThenPaint : TickAction::rearm;
    }

    bool SecondTicks::isOnTime (juce::int64 firedAtMs, juce::int64 boundaryMs) noexcept
    {
        const auto lateBy = firedAtMs - boundaryMs;
        return lateBy >= -(tickLeadMs + 1) && lateBy <= maxTickLateMs;
    }
} // namespace platform
