#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{
    /** Keeps a desktop window's size in the framework's pixels as it moves
        between monitors of different scale, as it keeps it on macOS.

        On X11 the server knows only device pixels: a window dragged from a
        monitor of scale 1 onto one of scale 2 keeps its device size there, and
        the framework's peer, re-reading its bounds with the new scale, takes it
        as half its size (a face that then grows or shrinks to its least size
        by its own rule). Each time the peer's scale changes, the window is
        given back the size it had, which the peer then asks of the server in
        the new monitor's pixels (again, for a few seconds, until the window
        manager has applied it). Does nothing where the platform scales windows
        itself.
    */
    class LogicalSizeKeeper final : private juce::ComponentMovementWatcher,
                                    private juce::ComponentPeer::ScaleFactorListener,
                                    private juce::AsyncUpdater,
                                    private juce::Timer
    {
    public:
        explicit LogicalSizeKeeper (juce::Component& window);
        ~LogicalSizeKeeper() override;

    private:
        //==============================================================================
        using juce::ComponentMovementWatcher::componentMovedOrResized;
        using juce::ComponentMovementWatcher::componentVisibilityChanged;

        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override;
        void componentVisibilityChanged() override {}

        void nativeScaleFactorChanged (double newScaleFactor) override;
        void handleAsyncUpdate() override;
        void timerCallback() override;

        void stopListening();

        juce::Component& window;
        juce::ComponentPeer* listenedTo = nullptr;
        juce::Rectangle<int> sizeToKeep;
        int triesLeft = 0, checksHeld = 0;

        static constexpr int retryMs = 100, maxTries = 50, checksToHold = 5;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogicalSizeKeeper)
    };
} // namespace platform
