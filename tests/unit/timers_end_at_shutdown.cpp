// Once the framework deletes its objects at shutdown (DeletedAtShutdown, as an
// app's end does before the message manager goes), no timer is called again,
// the timers' descriptor is closed, and a timer stopped or deleted after that is
// harmless. A program of its own: the unit test program cannot end its
// framework and go on. Exit status 0 when all holds, 1 with what did not.

#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

namespace
{
    struct Counting final : public juce::Timer
    {
        void timerCallback() override { ++calls; }
        int calls = 0;
    };

    int timerDescriptors()
    {
        int found = 0;

        for (const auto& fd : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFiles, false))
        {
            char target[256] {};

            if (::readlink (fd.getFullPathName().toRawUTF8(), target, sizeof (target) - 1) > 0
                && juce::String (target).contains ("timerfd"))
                ++found;
        }

        return found;
    }

    int fail (const char* what)
    {
        std::cerr << what << std::endl;
        return 1;
    }
} // namespace

int main()
{
    auto* mm = juce::MessageManager::getInstance();

    {
        Counting running, stoppedLater;
        auto deletedLater = std::make_unique<Counting>();

        for (auto* t : { &running, &stoppedLater, deletedLater.get() })
            t->startTimer (5);

        mm->runDispatchLoopUntil (100);

        if (running.calls == 0)
            return fail ("no timer was called before shutdown");

        juce::DeletedAtShutdown::deleteAll();
        const auto callsAtShutdown = running.calls;
        mm->runDispatchLoopUntil (200);

        if (running.calls != callsAtShutdown)
            return fail ("a timer was called after shutdown");

        if (timerDescriptors() != 0)
            return fail ("the timers' descriptor is still open after shutdown");

        stoppedLater.stopTimer();
        deletedLater.reset();
    }

    juce::MessageManager::deleteInstance();
    std::cout << "no timer called after shutdown" << std::endl;
    return 0;
}
