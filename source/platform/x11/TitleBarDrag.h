#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace platform
{
    /** Moves a window with a framework-drawn title bar the way the desktop does.

        JUCE drags such a window by moving it itself, request by request. Some
        window managers refuse clients' moves (weston does), and then the window
        stays put. Toolkits instead hand the drag to the window manager with
        EWMH's _NET_WM_MOVERESIZE; this does the same whenever the running window
        manager lists it, and falls back on the framework's own drag otherwise.

        It takes over the window's dragging (the window is made not draggable by
        the framework) and hears the window's own mouse events as a listener, so
        the window needs nothing but this member.

        The drag is handed over at the first real movement, and some window
        managers (fvwm3) start their move from wherever the pointer is when they
        take the request, not from the press it names: the window would trail
        the pointer by the movement before, all the way. Once the button is up,
        a window that trailed by the same amount all through the move is moved
        the rest of the way.
    */
    class TitleBarDrag final : private juce::MouseListener,
                               private juce::Timer
    {
    public:
        explicit TitleBarDrag (juce::ResizableWindow& window);
        ~TitleBarDrag() override;

        /** What the root window says about the window manager. */
        struct WindowManagerFacts
        {
            std::optional<juce::uint32> checkWindow; // the root's _NET_SUPPORTING_WM_CHECK
            std::optional<juce::uint32> checkWindowsOwnCheck; // the same property on that window
            juce::StringArray supported; // _NET_SUPPORTED's atom names
        };

        /** Whether to ask the window manager to move the window: only when one is
            running (its check window names itself, as EWMH has it; a window
            manager that has gone leaves a stale list behind) and it lists
            _NET_WM_MOVERESIZE.
        */
        static bool windowManagerMoves (const WindowManagerFacts& facts);

        /** How far to move a window once the window manager's move has ended.
            A trail is how far the window lags the pointer's movement since the
            press: `finalTrail` at the end, `whileMoving` as seen during the
            move, `missed` how far the pointer had gone when the drag was handed
            over. A window that trailed by the same (a pixel's rounding either
            way) all through the move, or by `missed` where the move was too
            quick to be seen, is moved by the trail, up to mostCatchUp; one the
            window manager placed otherwise (snapped to an edge, kept on the
            screen) stays.
        */
        static juce::Point<int> catchUp (const std::vector<juce::Point<int>>& whileMoving, juce::Point<int> finalTrail, juce::Point<int> missed) noexcept;

        static constexpr int mostCatchUp = 100;

    private:
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        bool handToWindowManager (const juce::MouseEvent&);
        void releaseButtonsLater();
        void timerCallback() override;

        // The window manager's move being watched for its end.
        juce::Point<int> pressAt, windowAtPress, missedByWindowManager;
        std::vector<juce::Point<int>> trailsWhileMoving;
        int watchTicksLeft = 0;
        static constexpr int watchIntervalMs = 30, longestWatchMs = 120'000;

        juce::ResizableWindow& window;
        juce::ComponentDragger dragger;

        enum class Drag
        {
            none,
            ownDrag, // the framework's way: the window moves itself
            windowManagerDrag // waiting to hand over at the first real movement
        };

        Drag drag = Drag::none;
        bool handedOver = false;

        JUCE_DECLARE_WEAK_REFERENCEABLE (TitleBarDrag)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TitleBarDrag)
    };
} // namespace platform
