#include "platform/displays/ScaleChanges.h"

namespace platform
{
    LogicalSizeKeeper::LogicalSizeKeeper (juce::Component& w)
        : juce::ComponentMovementWatcher (&w),
          window (w)
    {
        componentPeerChanged();
    }

    LogicalSizeKeeper::~LogicalSizeKeeper()
    {
        stopTimer();
        cancelPendingUpdate();
        stopListening();
    }

    void LogicalSizeKeeper::stopListening()
    {
        // Only a peer that still exists is told; one the framework has deleted
        // has dropped its listeners with it.
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (juce::ComponentPeer::getPeer (i) == listenedTo)
                listenedTo->removeScaleFactorListener (this);

        listenedTo = nullptr;
    }

    void LogicalSizeKeeper::componentPeerChanged()
    {
#if JUCE_LINUX || JUCE_BSD
        stopListening();
        listenedTo = window.getPeer();

        if (listenedTo != nullptr)
            listenedTo->addScaleFactorListener (this);
#endif
    }

    void LogicalSizeKeeper::nativeScaleFactorChanged (double)
    {
        // Told before the peer takes its new bounds: it still has the size the
        // window had on the monitor it came from. The first size of a burst is
        // the one kept.
        if (listenedTo != nullptr && triesLeft == 0)
            sizeToKeep = listenedTo->getBounds();

        triesLeft = maxTries;
        checksHeld = 0;
        triggerAsyncUpdate();
    }

    void LogicalSizeKeeper::handleAsyncUpdate()
    {
        stopTimer();

        if (sizeToKeep.isEmpty() || --triesLeft <= 0)
        {
            // Held, or given up on: a window manager that keeps refusing the
            // size is not fought.
            sizeToKeep = {};
            triesLeft = 0;
            return;
        }

        // Where the server has put it, at the size it had. A window manager in
        // the middle of moving the window (the drag that took it across) may
        // refuse it until the move ends, and say so only a moment later: it
        // is asked again until the size has held for a while.
        if (window.getBounds().withZeroOrigin() == sizeToKeep.withZeroOrigin())
        {
            if (++checksHeld >= checksToHold)
                triesLeft = 1;
        }
        else
        {
            checksHeld = 0;
            window.setSize (sizeToKeep.getWidth(), sizeToKeep.getHeight());
        }

        startTimer (retryMs);
    }

    void LogicalSizeKeeper::timerCallback()
    {
        handleAsyncUpdate();
    }
} // namespace platform
