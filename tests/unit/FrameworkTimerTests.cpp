// juce::Timer's public contract, as the framework documents it and as every
// timer of the app and of the framework leans on it. On Linux these run on the
// project's stand-in (source/platform/timing/FrameworkTimer.cpp); the same
// cases pass on the framework's own timer thread, which is the point: only the
// last two tests tell the two apart.

#include "platform/timing/TimerSlack.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    // A timer that notes its calls in a shared log and does what its case asks
    // from inside its callback.
    struct Probe final : public juce::Timer
    {
        Probe (std::string n, std::vector<std::string>& l)
            : name (std::move (n)),
              log (l)
        {
        }

        ~Probe() override { stopTimer(); }

        void timerCallback() override
        {
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
            runningInside = runningInside && isTimerRunning();
            ++calls;
            log.push_back (name);

            if (onCall)
                onCall (*this);
        }

        std::string name;
        std::vector<std::string>& log;
        std::function<void (Probe&)> onCall;
        int calls = 0;
        bool onMessageThread = true, runningInside = true;
    };

    // Long enough for every due timer of a case to have come and gone on a busy machine.
    constexpr int settleMs = 400;

    void runOnAnotherThread (const std::function<void()>& f)
    {
        std::thread other (f);
        other.join();
    }

    bool threadNamed (const juce::String& name)
    {
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            if (task.getChildFile ("comm").loadFileAsString().trim() == name)
                return true;

        return false;
    }
} // namespace

TEST (FrameworkTimer, KeepsTheFrameworksContract)
{
    struct Case
    {
        const char* what;
        std::function<void (Probe& a, Probe& b, std::vector<std::unique_ptr<Probe>>& owned)> setUp;
        std::vector<std::string> expected; // the calls in order, once settled
    };

    // Each case starts two timers, a and b (or says otherwise), and pumps the loop.
    const Case cases[] = {
        { "stopped inside its own callback: called once",
          [] (Probe& a, Probe&, auto&) {
              a.onCall = [] (Probe& self) { self.stopTimer(); };
              a.startTimer (5);
          },
          { "a" } },
        { "restarted inside its own callback for later: called again only after the new period",
          [] (Probe& a, Probe&, auto&) {
              a.onCall = [] (Probe& self) {
                  if (self.calls == 1)
                      self.startTimer (150);
                  else
                      self.stopTimer();
              };
              a.startTimer (5);
          },
          { "a", "a" } },
        { "the one due first stops the other inside its callback: the other is never called",
          [] (Probe& a, Probe& b, auto&) {
              a.onCall = [&b] (Probe& self) {
                  b.stopTimer();
                  self.stopTimer();
              };
              a.startTimer (10);
              b.startTimer (10);
          },
          { "a" } },
        { "the one due first restarts the other inside its callback: the other comes a period later",
          [] (Probe& a, Probe& b, auto&) {
              a.onCall = [&b] (Probe& self) {
                  self.stopTimer();
                  b.startTimer (100);
              };
              b.onCall = [] (Probe& self) { self.stopTimer(); };
              a.startTimer (10);
              b.startTimer (30);
          },
          { "a", "b" } },
        { "deleted inside its own callback",
          [] (Probe&, Probe&, auto& owned) {
              auto* c = owned.back().get();
              c->onCall = [&owned] (Probe&) { owned.clear(); };
              c->startTimer (5);
          },
          { "c" } },
        { "the one due first deletes the other inside its callback",
          [] (Probe& a, Probe&, auto& owned) {
              a.onCall = [&owned] (Probe& self) {
                  owned.clear();
                  self.stopTimer();
              };
              a.startTimer (10);
              owned.back()->startTimer (40);
          },
          { "a" } },
        { "due timers in the framework's order: the earliest first, those due together as started",
          [] (Probe& a, Probe& b, auto& owned) {
              for (auto* p : { &a, &b, owned.back().get() })
                  p->onCall = [] (Probe& self) { self.stopTimer(); };

              a.startTimer (60);
              b.startTimer (20);
              owned.back()->startTimer (60);
          },
          { "b", "a", "c" } },
        { "a callback longer than a pass may take: the others due with it still come",
          [] (Probe& a, Probe& b, auto&) {
              a.onCall = [] (Probe& self) {
                  std::this_thread::sleep_for (std::chrono::milliseconds (150));
                  self.stopTimer();
              };
              b.onCall = [] (Probe& self) { self.stopTimer(); };
              a.startTimer (10);
              b.startTimer (10);
          },
          { "a", "b" } },
        { "a period of 1 ms: called again and again",
          [] (Probe& a, Probe&, auto&) {
              a.onCall = [] (Probe& self) {
                  if (self.calls == 20)
                      self.stopTimer();
              };
              a.startTimer (1);
          },
          std::vector<std::string> (20, "a") },
        { "a period under 1 ms is 1 ms",
          [] (Probe& a, Probe&, auto&) {
              a.onCall = [] (Probe& self) {
                  EXPECT_EQ (self.getTimerInterval(), 1);
                  self.stopTimer();
              };
              a.startTimer (0);
          },
          { "a" } },
        { "started from another thread: called on the message thread",
          [] (Probe& a, Probe&, auto&) {
              a.onCall = [] (Probe& self) { self.stopTimer(); };
              runOnAnotherThread ([&a] { a.startTimer (5); });
          },
          { "a" } },
        { "restarted from another thread for sooner: the new period holds",
          [] (Probe& a, Probe&, auto&) {
              a.onCall = [] (Probe& self) { self.stopTimer(); };
              a.startTimer (100'000);
              runOnAnotherThread ([&a] { a.startTimer (5); });
          },
          { "a" } },
        { "stopped from another thread before it was due: never called",
          [] (Probe& a, Probe&, auto&) {
              a.startTimer (50);
              runOnAnotherThread ([&a] { a.stopTimer(); });
          },
          {} },
        { "startTimerHz (0) stops it",
          [] (Probe& a, Probe&, auto&) {
              a.startTimer (20);
              a.startTimerHz (0);
          },
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<std::string> log;
        Probe a ("a", log), b ("b", log);
        std::vector<std::unique_ptr<Probe>> owned;
        owned.push_back (std::make_unique<Probe> ("c", log));
        auto* third = owned.back().get();

        c.setUp (a, b, owned);
        test::pumpUntil ([&] { return log.size() >= c.expected.size() && ! a.isTimerRunning() && ! b.isTimerRunning(); }, 5000);
        test::pumpMessages (settleMs);

        EXPECT_EQ (log, c.expected);
        EXPECT_TRUE (a.onMessageThread && b.onMessageThread);
        EXPECT_TRUE (a.runningInside && b.runningInside) << "isTimerRunning() inside its own callback";

        if (! owned.empty())
        {
            EXPECT_TRUE (third->onMessageThread);
        }
    }
}

TEST (FrameworkTimer, NeverCallsBeforeItsPeriodAndKeepsComing)
{
    std::vector<std::string> log;
    Probe a ("a", log);
    std::vector<double> at;
    a.onCall = [&] (Probe& self) {
        at.push_back (juce::Time::getMillisecondCounterHiRes());

        if (self.calls == 5)
            self.stopTimer();
    };

    const auto started = juce::Time::getMillisecondCounterHiRes();
    a.startTimer (30);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! a.isTimerRunning(); }, 5000)) << "calls: " << a.calls;

    auto previous = started;
    for (auto t : at)
    {
        // The framework counts whole milliseconds: a call may come up to one early.
        EXPECT_GE (t - previous, 29.0);
        previous = t;
    }
}

TEST (FrameworkTimer, CallAfterDelayCallsOnceOnTheMessageThread)
{
    int calls = 0;
    bool onMessageThread = false;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    double calledAt = 0;

    juce::Timer::callAfterDelay (40, [&] {
        ++calls;
        calledAt = juce::Time::getMillisecondCounterHiRes();
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });

    ASSERT_TRUE (test::pumpUntil ([&] { return calls > 0; }, 5000));
    test::pumpMessages (settleMs);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (onMessageThread);
    EXPECT_GE (calledAt - started, 39.0);

    // And from another thread.
    std::atomic<int> fromOther { 0 };
    runOnAnotherThread ([&] { juce::Timer::callAfterDelay (5, [&] { ++fromOther; }); });
    EXPECT_TRUE (test::pumpUntil ([&] { return fromOther == 1; }, 5000));
}

TEST (FrameworkTimer, PendingTimersCanBeCalledSynchronously)
{
    std::vector<std::string> log;
    Probe a ("a", log), b ("b", log);
    a.onCall = b.onCall = [] (Probe& self) { self.stopTimer(); };
    a.startTimer (5);
    b.startTimer (100'000);

    // No message loop: only the call makes the due timer run, and only the due one.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    juce::Timer::callPendingTimersSynchronously();
    EXPECT_EQ (log, std::vector<std::string> { "a" });
    EXPECT_TRUE (b.isTimerRunning());
}

// The stand-in's reason to be: the timers need no thread of their own, and the
// approximate millisecond counter that the old thread kept fresh is brought up
// to date by the timers' own passes.
TEST (FrameworkTimer, RunsWithoutAThreadOfItsOwn)
{
    std::vector<std::string> log;
    Probe a ("a", log);
    a.onCall = [] (Probe& self) {
        if (self.calls == 3)
            self.stopTimer();
    };
    a.startTimer (10);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! a.isTimerRunning(); }, 5000));

    EXPECT_FALSE (threadNamed ("JUCE Timer"));
}

TEST (FrameworkTimer, TimerPassesKeepTheApproximateCounterFresh)
{
    std::vector<std::string> log;
    Probe a ("a", log);
    juce::uint32 seenAfterIdle = 0, exact = 0;
    a.onCall = [&] (Probe& self) {
        seenAfterIdle = juce::Time::getApproximateMillisecondCounter();
        exact = juce::Time::getMillisecondCounter();
        self.stopTimer();
    };

    // Nothing else reads the exact counter meanwhile: the loop sleeps in poll
    // (runDispatchLoopUntil reads the wall clock, not the counter).
    a.startTimer (700);
    test::pumpMessages (1000);
    ASSERT_EQ (a.calls, 1);
    EXPECT_LE (exact - seenAfterIdle, 20u) << "the approximate counter was left behind while idle";
}

TEST (FrameworkTimer, LongTimersWakeTheLoopAtTheWallClocksNextSecond)
{
    const auto after = platform::longTimersAfterTheSecondMs;
    const std::int64_t offset = 1'790'000'000'000 - 5'000; // wall clock minus monotonic

    const struct
    {
        std::int64_t due;
        int period;
        std::int64_t expected;
    } cases[] = {
        { 5'300, 10, 5'300 }, // short: when due
        { 5'300, 999, 5'300 },
        { 5'300, 1000, 6'000 + after }, // due at .300 of a wall second: the next one
        { 5'300, 1731, 6'000 + after },
        { 6'000, 1000, 6'000 + after }, // due on a whole second: that one
        { 6'001, 5000, 7'000 + after },
    };

    for (const auto& c : cases)
        EXPECT_EQ (platform::timerWakeMs (c.due, c.period, offset), c.expected) << c.due << " " << c.period;

    // A wall clock before 1970 lines up the same way.
    EXPECT_EQ (platform::timerWakeMs (300, 1000, -10'000), 1'000 + after);
}

TEST (FrameworkTimer, ALongTimerComesJustAfterAWholeSecondAndNotBeforeItsPeriod)
{
    std::vector<std::string> log;
    Probe a ("a", log);
    juce::int64 calledAtWall = 0;
    double calledAt = 0;
    a.onCall = [&] (Probe& self) {
        calledAt = juce::Time::getMillisecondCounterHiRes();
        calledAtWall = juce::Time::currentTimeMillis();
        self.stopTimer();
    };

    const auto started = juce::Time::getMillisecondCounterHiRes();
    a.startTimer (1000);
    test::pumpMessages (2500);
    ASSERT_EQ (a.calls, 1);
    EXPECT_GE (calledAt - started, 999.0);
    EXPECT_GE (calledAtWall % 1000, platform::longTimersAfterTheSecondMs - 1);
    EXPECT_LT (calledAtWall % 1000, 250) << "not lined up with the wall clock's seconds";
}
