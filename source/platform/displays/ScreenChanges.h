#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Xlib's connection and event, by their own tags.
struct _XDisplay;
union _XEvent;

namespace platform
{
    /** Keeps the framework's list of displays true while monitors come and go.

        JUCE 7 on X11 builds its list at start and rebuilds it on an XSETTINGS
        change only, never when a monitor is plugged in or out, changes its mode
        or becomes the primary: menus then open on monitors that are gone, and
        sizes are bounded by them. This selects XRandR's screen, output and CRTC
        notifications on the root of the given connection (one that hears the
        root already; its events are handed to handle()), and once a burst of
        them is over (one xrandr command sends several) has the framework
        rebuild its list, then calls `changed`, which puts back what a rebuilt
        list loses (the usable areas, the pacing) and has the windows re-read
        their bounds and scale. Does nothing outside X11 or without XRandR.
    */
    class ScreenChanges final : private juce::Timer
    {
    public:
        ScreenChanges (_XDisplay* connection, std::function<void()> changed);
        ~ScreenChanges() override;

        /** Takes the event if it is XRandR's; false for any other. */
        bool handle (const _XEvent& event);

        /** How long after the last notification of a burst the list is rebuilt. */
        static constexpr int settleMs = 150;

    private:
        void timerCallback() override;

        _XDisplay* display = nullptr;
        std::function<void()> onChange;
        int eventBase = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScreenChanges)
    };

    /** After the screens have changed: brings a window (at `bounds`, where the
        server has it, in the framework's pixels) to where
        placementAfterScreenChange() says it belongs, judged against the
        monitors as they were before the last change a ScreenChanges made to the
        list. A window larger than the usable area it has to be within is
        offered that area, and takes the size its content settles on in it (the
        clock face keeps its own size rule), then is placed inside. The title
        bar is a document window's own, or the window's top rows.
    */
    void bringBackOnScreen (juce::Component& window, juce::Rectangle<int> bounds);
} // namespace platform
