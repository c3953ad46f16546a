#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <vector>

namespace platform
{
    //==============================================================================
    /** Runs GLib's default main context inside the framework's message loop, for
        the D-Bus services the clock speaks through GLib (GDBus and the libraries
        built on it).

        The context is owned by the message thread for as long as one of these
        exists: its descriptors are watched through the framework's own poll, its
        next timeout is a timer, and whatever it has ready is dispatched on the
        message thread. Other threads (GDBus's worker) wake it through the
        context's own wake-up descriptor. GLib does not wake its owner for sources
        the owner itself adds, so code that calls into a GLib library must call
        kick() afterwards. Share one through juce::SharedResourcePointer.
    */
    class GLibLoop final : private juce::AsyncUpdater,
                           private juce::Timer
    {
    public:
        GLibLoop();
        ~GLibLoop() override;

        /** Asks for the context to be run from the message loop soon, after a
            call into GLib that may have added sources of its own.
        */
        void kick();

        /** Runs the context here and now, blocking between its events, until
            isDone() says so or the millisecond counter reaches deadlineMs,
            whichever is first; returns isDone()'s last word. For the moments
            before the message loop runs (a window that should know something
            from the bus before it is first shown); never unbounded.
        */
        bool runUntil (const std::function<bool()>& isDone, juce::uint32 deadlineMs);

        /** False where the context is owned by another thread already; then
            nothing is run from here.
        */
        bool isRunning() const noexcept { return owned; }

    private:
        void handleAsyncUpdate() override { iterate(); }
        void timerCallback() override { iterate(); }

        void iterate();
        void prepareToWait();
        void watchDescriptors();

        struct PollRecord
        {
            int fd;
            unsigned short events;
            unsigned short revents;
        };

        bool owned = false;
        bool prepared = false;
        bool iterating = false;
        int maxPriority = 0;
        std::vector<PollRecord> polled;
        std::map<int, short> watched;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GLibLoop)
    };
} // namespace platform
