// The framework's juce::Timer for Linux, run on the message loop itself.
//
// The framework's own timers are counted down by a thread that wakes at least
// every 100 ms whatever is due, and then posts a message and waits for the
// message thread to answer: at idle that thread alone wakes the clock more than
// ten times a second. Here one CLOCK_MONOTONIC timerfd, armed for the earliest
// timer due, sits among the message loop's file descriptors; the loop sleeps in
// poll() until it is due, and the timers are called straight from there.
//
// This file is compiled in place of the module's timers/juce_Timer.cpp, inside
// the module's own juce_events.cpp (CMakeLists.txt puts a link to it where the
// module's file would be): it defines the members the framework's juce_Timer.h
// declares, through the nested class that header names as its friend, so a
// framework that changes those declarations stops this file compiling. The
// public contract is the framework's: the same calls from any thread, the same
// order of due timers, callbacks on the message thread only, none after the
// timers' keeper is deleted at shutdown.

#include "platform/timing/TimerSlack.h"

#include <cerrno>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace juce
{
    //==============================================================================
    // The header names the timers' keeper TimerThread and makes it the friend
    // that may read each timer's period and place in the queue; there is no
    // thread here, only the name.
    class Timer::TimerThread final : private DeletedAtShutdown
    {
    public:
        using LockType = CriticalSection;

        static_assert (std::is_same_v<decltype (Timer::timerPeriodMs), int>, "the framework's timer keeps its period otherwise");
        static_assert (std::is_same_v<decltype (Timer::positionInQueue), size_t>, "the framework's timer keeps its place otherwise");

        TimerThread()
            : fd (::timerfd_create (CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
        {
            jassert (fd >= 0);
            timers.reserve (32);
            listen();
        }

        ~TimerThread() override
        {
            const LockType::ScopedLockType sl (lock);

            if (listening)
                LinuxEventLoop::unregisterFdCallback (fd);

            if (fd >= 0)
                ::close (fd);

            if (instance == this)
                instance = nullptr;
        }

        //==============================================================================
        static void add (Timer* t)
        {
            if (instance == nullptr)
                instance = new TimerThread();

            instance->addTimer (t);
        }

        static void remove (Timer* t)
        {
            if (instance != nullptr)
                instance->removeTimer (t);
        }

        static void restart (Timer* t)
        {
            if (instance != nullptr)
                instance->restartTimer (t);
        }

        /** Calls every timer that is due, in the queue's order, then arms the
            timerfd for the next one. On the message thread only.
        */
        void callTimers()
        {
            // The framework's readers of Time::getApproximateMillisecondCounter()
            // (a button's press time, a menu's hover delay, an editor's undo
            // grouping, the peer's image release) were kept fresh by the old
            // thread's loop; every pass here brings the counter up to date.
            Time::getMillisecondCounter();

            const auto giveUpAt = nowMs() + maxPassMs;
            const LockType::ScopedLockType sl (lock);

            while (! timers.empty())
            {
                const auto now = nowMs();
                auto& first = timers.front();

                if (first.dueMs > now)
                    break;

                auto* timer = first.timer;
                first.dueMs = now + timer->timerPeriodMs;
                shuffleBack (0);

                {
                    // The callback may start, stop or delete any timer, this one too.
                    const LockType::ScopedUnlockType ul (lock);

                    JUCE_TRY
                    {
                        timer->timerCallback();
                    }
                    JUCE_CATCH_EXCEPTION
                }

                // A callback that keeps taking longer than its period does not
                // keep the loop from everything else: the rest wait for the next pass.
                if (nowMs() > giveUpAt)
                    break;
            }

            arm();
        }

        static TimerThread* instance;
        static LockType lock;

    private:
        struct Countdown
        {
            Timer* timer;
            int64 dueMs; // on CLOCK_MONOTONIC
        };

        // A pass over the due timers hands the loop back after this long.
        static constexpr int64 maxPassMs = 100;

        static int64 nowMs() noexcept
        {
            timespec t {};
            ::clock_gettime (CLOCK_MONOTONIC, &t);
            return (int64) t.tv_sec * 1000 + t.tv_nsec / 1'000'000;
        }

        //==============================================================================
        // The loop's set of descriptors is changed on the message thread only: the
        // loop holds its lock while it sleeps in poll(), so another thread would
        // wait there for up to its 2 s timeout. The timerfd may be armed before
        // it is listened to: the loop sees it ready as soon as it listens.
        void listen()
        {
            auto* mm = MessageManager::getInstanceWithoutCreating();

            if (mm == nullptr)
                return;

            if (mm->isThisTheMessageThread())
            {
                LinuxEventLoop::registerFdCallback (fd, [this] (int) { fdReady(); });
                listening = true;
                return;
            }

            MessageManager::callAsync ([] {
                const LockType::ScopedLockType sl (lock);

                if (instance != nullptr && ! instance->listening)
                    instance->listen();
            });
        }

        void fdReady()
        {
            uint64 expirations = 0;
            [[maybe_unused]] const auto got = ::read (fd, &expirations, sizeof (expirations));

            {
                // Spent: whatever is due next, even at the same moment (a pass that
                // gave up early), the timerfd must be armed again.
                const LockType::ScopedLockType sl (lock);
                armedForMs = 0;
            }

            callTimers();
        }

        // Sets the timerfd for the first moment a timer needs the loop (see
        // platform::timerWakeMs: long timers wait for the next whole second of
        // the wall clock), or disarms it. The
        // wait is given as a span from now rather than as a time on the clock:
        // libfaketime (which the reliability suite runs the app under) moves
        // every absolute timerfd time by its offset, CLOCK_MONOTONIC's too, and
        // the timers would never come.
        void arm()
        {
            auto due = int64 (0);

            if (! timers.empty())
            {
                timespec wall {}, mono {};
                ::clock_gettime (CLOCK_REALTIME, &wall);
                ::clock_gettime (CLOCK_MONOTONIC, &mono);
                const auto wallMinusMonotonicMs = ((int64) wall.tv_sec - (int64) mono.tv_sec) * 1000 + (wall.tv_nsec - mono.tv_nsec) / 1'000'000;

                due = std::numeric_limits<int64>::max();

                for (const auto& c : timers)
                    due = jmin (due, (int64) platform::timerWakeMs (c.dueMs, c.timer->timerPeriodMs, wallMinusMonotonicMs));
            }

            if (due == armedForMs)
                return;

            armedForMs = due;
            itimerspec wake {};

            if (due > 0)
            {
                timespec now {};
                ::clock_gettime (CLOCK_MONOTONIC, &now);
                const auto waitNs = jmax ((int64) 1, due * 1'000'000 - ((int64) now.tv_sec * 1'000'000'000 + now.tv_nsec));
                wake.it_value.tv_sec = (time_t) (waitNs / 1'000'000'000);
                wake.it_value.tv_nsec = (long) (waitNs % 1'000'000'000);
            }

            ::timerfd_settime (fd, 0, &wake, nullptr);
        }

        //==============================================================================
        // The queue is kept in the framework's order: by due time; a timer started
        // goes after those due at the same moment, a timer that has just fired or
        // was restarted for later goes before them.
        void addTimer (Timer* t)
        {
            jassert (std::none_of (timers.begin(), timers.end(), [t] (const Countdown& c) { return c.timer == t; }));

            const auto pos = timers.size();
            timers.push_back ({ t, nowMs() + t->timerPeriodMs });
            t->positionInQueue = pos;
            shuffleForward (pos);
            arm();
        }

        void removeTimer (Timer* t)
        {
            const auto pos = t->positionInQueue;
            jassert (pos < timers.size() && timers[pos].timer == t);

            timers.erase (timers.begin() + (std::ptrdiff_t) pos);

            for (auto i = pos; i < timers.size(); ++i)
                timers[i].timer->positionInQueue = i;

            arm();
        }

        void restartTimer (Timer* t)
        {
            const auto pos = t->positionInQueue;
            jassert (pos < timers.size() && timers[pos].timer == t);

            const auto before = timers[pos].dueMs;
            const auto due = nowMs() + t->timerPeriodMs;

            if (due == before)
                return;

            timers[pos].dueMs = due;

            if (due > before)
                shuffleBack (pos);
            else
                shuffleForward (pos);

            arm();
        }

        void place (Countdown c, size_t pos)
        {
            timers[pos] = c;
            c.timer->positionInQueue = pos;
        }

        void shuffleBack (size_t pos)
        {
            const auto moving = timers[pos];

            for (; pos + 1 < timers.size() && timers[pos + 1].dueMs < moving.dueMs; ++pos)
                place (timers[pos + 1], pos);

            place (moving, pos);
        }

        void shuffleForward (size_t pos)
        {
            const auto moving = timers[pos];

            for (; pos > 0 && timers[pos - 1].dueMs > moving.dueMs; --pos)
                place (timers[pos - 1], pos);

            place (moving, pos);
        }

        //==============================================================================
        const int fd;
        bool listening = false;
        int64 armedForMs = 0;
        std::vector<Countdown> timers;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimerThread)
    };

    Timer::TimerThread* Timer::TimerThread::instance = nullptr;
    Timer::TimerThread::LockType Timer::TimerThread::lock;

    //==============================================================================
    Timer::Timer() noexcept {}
    Timer::Timer (const Timer&) noexcept {}

    Timer::~Timer()
    {
        // A timer that another thread deletes while it runs may be in the middle
        // of its callback on the message thread: stop it before deleting it.
        jassert (! isTimerRunning()
                 || MessageManager::getInstanceWithoutCreating() == nullptr
                 || MessageManager::getInstanceWithoutCreating()->currentThreadHasLockedMessageManager());

        stopTimer();
    }

    void Timer::startTimer (int intervalInMilliseconds) noexcept
    {
        // Timers are called by the message loop: none runs without a MessageManager.
        JUCE_ASSERT_MESSAGE_MANAGER_EXISTS

        const TimerThread::LockType::ScopedLockType sl (TimerThread::lock);

        const auto wasStopped = timerPeriodMs == 0;
        timerPeriodMs = jmax (1, intervalInMilliseconds);

        if (wasStopped)
            TimerThread::add (this);
        else
            TimerThread::restart (this);
    }

    void Timer::startTimerHz (int timerFrequencyHz) noexcept
    {
        if (timerFrequencyHz > 0)
            startTimer (1000 / timerFrequencyHz);
        else
            stopTimer();
    }

    void Timer::stopTimer() noexcept
    {
        const TimerThread::LockType::ScopedLockType sl (TimerThread::lock);

        if (timerPeriodMs > 0)
        {
            TimerThread::remove (this);
            timerPeriodMs = 0;
        }
    }

    void JUCE_CALLTYPE Timer::callPendingTimersSynchronously()
    {
        if (TimerThread::instance != nullptr)
            TimerThread::instance->callTimers();
    }

    //==============================================================================
    namespace
    {
        // A timer that owns itself: it calls its function once and is gone.
        class OneShot final : private Timer
        {
        public:
            OneShot (int milliseconds, std::function<void()> f)
                : function (std::move (f))
            {
                startTimer (milliseconds);
            }

        private:
            void timerCallback() override
            {
                const auto f = std::move (function);
                delete this;
                f();
            }

            std::function<void()> function;

            JUCE_DECLARE_NON_COPYABLE (OneShot)
        };
    } // namespace

    void JUCE_CALLTYPE Timer::callAfterDelay (int milliseconds, std::function<void()> f)
    {
        new OneShot (milliseconds, std::move (f));
    }
} // namespace juce
