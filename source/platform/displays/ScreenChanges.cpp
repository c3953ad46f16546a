#include "platform/displays/ScreenChanges.h"

#include "platform/displays/WorkArea.h"

#if JUCE_LINUX || JUCE_BSD
    #include <X11/Xlib.h>
    #include <X11/extensions/Xrandr.h>
#endif

namespace platform
{
    ScreenChanges::ScreenChanges (_XDisplay* connection, std::function<void()> changed)
        : display (connection),
          onChange (std::move (changed))
    {
#if JUCE_LINUX || JUCE_BSD
        int errorBase = 0;

        if (display == nullptr || XRRQueryExtension (display, &eventBase, &errorBase) == 0)
        {
            eventBase = -1;
            return;
        }

        XRRSelectInput (display,
                        DefaultRootWindow (display),
                        RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask | RROutputPropertyNotifyMask);
        XFlush (display);
#endif
    }

    ScreenChanges::~ScreenChanges()
    {
        stopTimer();
    }

    bool ScreenChanges::handle (const _XEvent& event)
    {
#if JUCE_LINUX || JUCE_BSD
        if (eventBase < 0)
            return false;

        const auto& xevent = reinterpret_cast<const XEvent&> (event);

        if (xevent.type != eventBase + RRScreenChangeNotify && xevent.type != eventBase + RRNotify)
            return false;

        // Keeps Xlib's own idea of the screen's size true on this connection.
        XRRUpdateConfiguration (const_cast<XEvent*> (&xevent));

        // Restarted by each notification of a burst: the list is rebuilt once.
        startTimer (settleMs);
        return true;
#else
        juce::ignoreUnused (event);
        return false;
#endif
    }

    void ScreenChanges::timerCallback()
    {
        stopTimer();

        // The framework's own way of rebuilding its list (it does so for an
        // XSETTINGS change); it tells the peers when the list differs.
        const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).refresh();

        if (onChange != nullptr)
            onChange();
    }

    void bringBackOnScreen (juce::Component& window, juce::Rectangle<int> bounds)
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        std::vector<juce::Rectangle<int>> areas;

        for (const auto& display : displays.displays)
            areas.push_back (display.userArea);

        const auto* primary = displays.getPrimaryDisplay();
        const auto* documentWindow = dynamic_cast<juce::DocumentWindow*> (&window);
        const auto titleBarHeight = documentWindow != nullptr ? documentWindow->getTitleBarHeight() : 24;

        if (const auto wanted = placementAfterScreenChange (bounds, titleBarHeight, areas, primary != nullptr ? primary->userArea : juce::Rectangle<int>());
            wanted != bounds)
            window.setBounds (wanted);
    }
} // namespace platform
