#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace platform
{
    //==============================================================================
    /** Takes a document window's menu bar away, or puts one back, with the face
        (the window's content) keeping its size and the window its centre: the
        window shrinks or grows by the bar's height, and nothing else changes.

        The face must not fit the window to itself meanwhile: it would first
        grow into (or shrink out of) the bar's place, and a window manager that
        applies that size after the final one would leave the window there. For
        the same reason a window manager still busy with an earlier request can
        report the window's old size after the new one; the framework takes
        that, and the face fits the window to itself around it. So for
        lateAnswerMs after each swap a size the window did not ask for is
        undone, by laying the window out again; a size the window asked for
        itself (the user's drag of the grip or an edge) stays, and ends that
        moment (see answerFor()).
    */
    class MenuBarSwap final : private juce::ComponentListener
    {
    public:
        explicit MenuBarSwap (juce::DocumentWindow& window);
        ~MenuBarSwap() override;

        /** Shows `bar` in the window, or no bar for nullptr. `prepareBar` runs
            once the new bar component is in, before the window is laid out
            around the face (the bar's look, its titles).
        */
        void swap (juce::MenuBarModel* bar, const std::function<void()>& prepareBar);

        /** Ends the moment after a swap at once; for a window that is going. */
        void stopWatching();

        /** How long after a swap a report of another size is taken for a window
            manager's late answer to an older request. The suites' window
            managers answer within a tenth of a second; slow ones (a compositor
            busy at start-up, a remote display) take longer.
        */
        static constexpr juce::uint32 lateAnswerMs = 2000;

        enum class LateSize
        {
            layOutAgain, // a size nobody asked for now: undone
            leave, // the face is as laid out: nothing to undo
            stopWatching, // the user's own size, or the moment is over
        };

        /** What a resize of the window msSinceSwap after a swap calls for:
            madeByUser where the mouse is down on the window (its grip, an
            edge), faceAsLaidOut where the face still has the size it was given.
        */
        static LateSize answerFor (juce::uint32 msSinceSwap, bool madeByUser, bool faceAsLaidOut) noexcept;

    private:
        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
        void layOutAround (juce::Component& face, juce::Rectangle<int> faceSize, juce::Point<int> centre);

        juce::DocumentWindow& window;
        juce::Rectangle<int> faceAfterSwap;
        juce::Point<int> centreAfterSwap;
        juce::uint32 swappedAt = 0;
        bool layingOut = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuBarSwap)
    };
} // namespace platform
