#pragma once

#include "platform/pacing/FrameRate.h"
#include "platform/window/WindowManagerHints.h"
#include "platform/x11/DisplayConnection.h"

namespace platform
{
    /** Paces the app's windows by what the user is doing with them.

        Idle, which is nearly all of a clock's life, the main window's repaint
        timer is stopped and only the clock's own tick paints. While the pointer
        moves over the window, a menu is open, a key is pressed in it or the
        window is dragged or resized, and for a short hold after the last of
        these, the windows repaint at the display's own rate, so that a quick
        move back in starts smooth. Popup menus take the rate in force when they
        are made; a menu opens only once the bar has said it is active, by which
        time the rate is the interactive one.

        What the framework would leave waiting while idle is drawn at once: the
        title bar when the window's focus changes (call windowChanged()), the
        window when it is restored, and what another window uncovers.
    */
    class WindowActivity final : private juce::MouseListener,
                                 private juce::KeyListener,
                                 private juce::MenuBarModel::Listener,
                                 private juce::ComponentListener,
                                 private WindowManagerHints::Listener,
                                 private juce::Timer,
                                 private juce::AsyncUpdater
    {
    public:
        WindowActivity (juce::Component& window, juce::MenuBarModel& menuBar, WindowManagerHints& hints);
        ~WindowActivity() override;

        FramePacing getPacing() const noexcept { return pacing; }

        /** The window's focus or the screens changed: what that redraws is painted
            now, and the pacing is written again in case the framework's list of
            displays was rebuilt.
        */
        void windowChanged();

        /** How long the windows stay interactive after the last input. */
        static constexpr juce::uint32 holdMs = 1000;

        /** What the pacing depends on. */
        struct Facts
        {
            bool everShown; // the first frames are drawn at the display's rate
            bool shown; // false while minimised: nothing there to see
            bool menuOpen;
            juce::uint32 msSinceInput;
        };

        static FramePacing pacingFor (const Facts& facts) noexcept;

        /** False while the window that holds the component is minimised, so that
            nothing is painted for nobody; true for windows nobody paces.
        */
        static bool canBeSeen (const juce::Component& component);

    private:
        //==============================================================================
        void mouseMove (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override { noteInput(); }
        void mouseDown (const juce::MouseEvent&) override { noteInput(); }
        void mouseUp (const juce::MouseEvent&) override { noteInput(); }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { noteInput(); }

        //==============================================================================
        using juce::KeyListener::keyStateChanged;
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;

        //==============================================================================
        void menuBarItemsChanged (juce::MenuBarModel*) override {}
        void menuCommandInvoked (juce::MenuBarModel*, const juce::ApplicationCommandTarget::InvocationInfo&) override {}
        void menuBarActivated (juce::MenuBarModel*, bool isActive) override;

        //==============================================================================
        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

        //==============================================================================
        void windowShown() override;
        void windowHidden() override;
        void windowExposed() override { noteInput(); }
        void windowConfigured() override { update(); }
        void screensChanged() override { windowChanged(); }

        //==============================================================================
        void timerCallback() override;

        // Once whatever made the change (a popup being made, say) is done.
        void handleAsyncUpdate() override;

        void noteInput();
        void update();

        juce::Component& window;
        juce::MenuBarModel& menuBar;
        WindowManagerHints& hints;

        FramePacing pacing = FramePacing::interactive;
        bool everShown = false, menuOpen = false, retunePending = false;
        int retuneTries = 0, wakeChecksLeft = 0;
        juce::uint32 lastInput = 0, hiddenAt = 0;
        juce::Point<float> lastPointer;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowActivity)
    };

    /** Whether the window holding the component can be seen now (see
        WindowActivity::canBeSeen).
    */
    inline bool windowCanBeSeen (const juce::Component& component) { return WindowActivity::canBeSeen (component); }
} // namespace platform
