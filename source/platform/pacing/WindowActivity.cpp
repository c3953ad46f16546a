#include "platform/pacing/WindowActivity.h"

#include "platform/x11/DisplayConnection.h"

namespace platform
{
    namespace
    {
        // Message-thread objects that always unregister before they go.
        juce::Array<WindowActivity*>& activities()
        {
            static juce::Array<WindowActivity*> all;
            return all;
        }

        // A window that keeps refusing to be re-read is left alone after this
        // many tries, until its next event, rather than polled for ever.
        constexpr int retuneRetryMs = 50;
        constexpr int maxRetuneTries = 40;

        // After a retune, the framework's queue is looked at this often, this
        // many times.
        constexpr int wakeCheckMs = 25;
        constexpr int wakeChecks = 12;

        // How long a window manager may take over minimising a window. The
        // framework, made to re-read the window within that time, can find it
        // unmapped but not yet iconic; should it still hold the window for
        // minimised (its reading at the last restore came before the window
        // manager wrote the state), it takes this for a restore and shows the
        // window again itself, mapping it and asking for it to be activated.
        // So a minimised window is left alone that long.
        constexpr juce::uint32 minimisingMs = 500;
    } // namespace

    WindowActivity::WindowActivity (juce::Component& w, juce::MenuBarModel& m, WindowManagerHints& h)
        : window (w),
          menuBar (m),
          hints (h),
          lastInput (juce::Time::getMillisecondCounter())
    {
        activities().add (this);
        window.addMouseListener (this, true);
        window.addKeyListener (this);
        window.addComponentListener (this);
        menuBar.addListener (this);
        hints.setListener (this);

        // The main window goes on the desktop only once its members are made, so
        // its peer takes this rate, and its first frames come at the display's own.
        setFramePacing (pacing);
    }

    WindowActivity::~WindowActivity()
    {
        cancelPendingUpdate();
        hints.setListener (nullptr);
        menuBar.removeListener (this);
        window.removeComponentListener (this);
        window.removeKeyListener (this);
        window.removeMouseListener (this);
        activities().removeFirstMatchingValue (this);
    }

    FramePacing WindowActivity::pacingFor (const Facts& facts) noexcept
    {
        if (! facts.everShown)
            return FramePacing::interactive;

        if (! facts.shown)
            return FramePacing::idle;

        return facts.menuOpen || facts.msSinceInput < holdMs ? FramePacing::interactive : FramePacing::idle;
    }

    bool WindowActivity::canBeSeen (const juce::Component& component)
    {
        const auto* top = component.getTopLevelComponent();

        for (auto* activity : activities())
            if (&activity->window == top)
                return ! activity->everShown || activity->hints.isShown();

        return true;
    }

    void WindowActivity::windowChanged()
    {
        paintWindowNow (window);
        noteInput();
    }

    //==============================================================================
    void WindowActivity::mouseMove (const juce::MouseEvent& e)
    {
        // The framework also sends moves when what lies under a pointer that
        // stands still changes; only a pointer that really moved counts.
        const auto position = e.source.getScreenPosition();

        if (position == lastPointer)
            return;

        lastPointer = position;
        noteInput();
    }

    bool WindowActivity::keyPressed (const juce::KeyPress&, juce::Component*)
    {
        noteInput();
        return false;
    }

    void WindowActivity::menuBarActivated (juce::MenuBarModel*, bool isActive)
    {
        // Before the popup is made, so that it takes the display's rate.
        menuOpen = isActive;
        noteInput();

        // And the popup is painted as soon as it is made, not at its first frame.
        if (isActive)
            triggerAsyncUpdate();
    }

    void WindowActivity::handleAsyncUpdate()
    {
        handleEventsLeftQueued (window);

        auto& desktop = juce::Desktop::getInstance();

        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* popup = desktop.getComponent (i); popup != &window && popup->isVisible())
                if (auto* peer = popup->getPeer(); peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0)
                    paintWindowNow (*popup);
    }

    void WindowActivity::componentMovedOrResized (juce::Component&, bool, bool)
    {
        noteInput();
    }

    void WindowActivity::windowShown()
    {
        // No ConfigureNotify of ours here: the framework is made to re-read the
        // window at every map anyway (see WindowManagerHints), and takes the rate
        // written now with it. One more, while the window manager is still
        // restoring the window, would find it neither minimised nor shown, and
        // the framework would answer by bringing it to the front again.
        lastInput = juce::Time::getMillisecondCounter();
        everShown = true;
        retunePending = false;

        if (pacing != FramePacing::interactive || ! framePacingHolds())
        {
            pacing = FramePacing::interactive;
            setFramePacing (pacing);
        }

        if (! isTimerRunning())
            startTimer ((int) holdMs);

        // A restore shows the time now, not at the next tick: nothing was painted
        // while the window could not be seen.
        window.repaint();
        paintWindowNow (window);
    }

    void WindowActivity::windowHidden()
    {
        hiddenAt = juce::Time::getMillisecondCounter();
        update();
    }

    //==============================================================================
    void WindowActivity::noteInput()
    {
        lastInput = juce::Time::getMillisecondCounter();
        update();
    }

    void WindowActivity::update()
    {
        const auto now = juce::Time::getMillisecondCounter();
        const auto shown = hints.isShown();
        everShown = everShown || shown;

        const auto sinceInput = now - lastInput;
        const auto wanted = pacingFor ({ everShown, shown, menuOpen, sinceInput });

        if (everShown && ! shown && now - hiddenAt < minimisingMs)
        {
            startTimer ((int) (minimisingMs - (now - hiddenAt)));
            return;
        }

        if (wanted != pacing || ! framePacingHolds() || retunePending)
        {
            pacing = wanted;
            setFramePacing (pacing);

            // The window's peer takes the rate only when it re-reads its bounds.
            // That is not asked for while the server and the framework disagree
            // on where the window is: the window manager's own ConfigureNotify is
            // then on its way, and the peer re-reads the rate with it.
            const auto sent = hints.askFrameworkToRereadBounds();
            retuneTries = sent ? 0 : retuneTries + 1;
            retunePending = ! sent && retuneTries < maxRetuneTries;

            // The framework may read the retuning event ahead, in one of its own
            // round trips (a new popup's first frames make several), and then not
            // handle it until something else arrives: it is woken now and for a
            // short while after.
            if (sent)
            {
                wakeChecksLeft = wakeChecks;
                triggerAsyncUpdate();
            }
        }

        // Idle, nothing here is timed: the hold runs out on its own, and the timer
        // is started only once, not at every move.
        auto next = 0;

        if (retunePending)
            next = retuneRetryMs;
        else if (pacing == FramePacing::interactive && everShown && shown && ! menuOpen)
            next = (int) juce::jmax (1u, holdMs - juce::jmin (holdMs, sinceInput));

        if (wakeChecksLeft > 0)
            next = next == 0 ? wakeCheckMs : juce::jmin (next, wakeCheckMs);

        if (next == 0)
            stopTimer();
        else if (! isTimerRunning() || getTimerInterval() > next)
            startTimer (next);
    }

    void WindowActivity::timerCallback()
    {
        stopTimer();

        if (wakeChecksLeft > 0)
        {
            --wakeChecksLeft;
            handleEventsLeftQueued (window);
        }

        update();
    }
} // namespace platform
