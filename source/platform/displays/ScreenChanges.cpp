#include "platform/displays/ScreenChanges.h"

#include "platform/displays/WorkArea.h"

#include <algorithm>

#if JUCE_LINUX || JUCE_BSD
    #include <X11/Xlib.h>
    #include <X11/extensions/Xrandr.h>
#endif

namespace platform
{
    namespace
    {
        std::vector<MonitorAreas> monitorsNow()
        {
            std::vector<MonitorAreas> monitors;

            // The primary first, as placementAfterScreenChange() wants them.
            for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
                monitors.insert (d.isMain ? monitors.begin() : monitors.end(), { d.totalArea, d.userArea, d.topLeftPhysical });

            return monitors;
        }

        bool sameLayout (const std::vector<MonitorAreas>& a, const std::vector<MonitorAreas>& b)
        {
            return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const auto& x, const auto& y) { return x.area == y.area && x.origin == y.origin; });
        }

        // The monitors before and after the last rebuild that changed the list:
        // which monitor a window was on can only be read against the first.
        // One record for the process, since the list is: with several windows
        // the first of their rebuilds changes the list, the others find it done.
        struct LayoutChange
        {
            std::vector<MonitorAreas> before, after;
        };

        LayoutChange& lastLayoutChange()
        {
            static LayoutChange change;
            return change;
        }
    } // namespace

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

        const auto before = monitorsNow();

        // The framework's own way of rebuilding its list (it does so for an
        // XSETTINGS change); it tells the peers when the list differs.
        const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).refresh();

        if (auto after = monitorsNow(); ! sameLayout (before, after))
            lastLayoutChange() = { before, std::move (after) };

        if (onChange != nullptr)
            onChange();
    }

    void bringBackOnScreen (juce::Component& window, juce::Rectangle<int> bounds)
    {
        const auto after = monitorsNow();
        const auto& change = lastLayoutChange();

        // A list rebuilt since by someone else: where the window was is unknown.
        const auto& before = sameLayout (change.after, after) ? change.before : after;

        const auto* documentWindow = dynamic_cast<juce::DocumentWindow*> (&window);
        const auto titleBarHeight = documentWindow != nullptr ? documentWindow->getTitleBarHeight() : 24;
        const auto placement = placementAfterScreenChange (bounds, titleBarHeight, before, after);
        const auto area = placement.within;

        if (area.isEmpty())
            return;

        auto wanted = bounds;

        if (bounds.getWidth() > area.getWidth() || bounds.getHeight() > area.getHeight())
        {
            // Offered the most the area holds, at its top left so that the area
            // is the one its monitor's limits come from; the content's own size
            // rule (the clock face's 4:1) settles the size the window takes.
            window.setBounds (bounds.withPosition (area.getPosition()).getIntersection (area));
            wanted = window.getBounds().withPosition (bounds.getPosition());
        }

        wanted = placedWithin (wanted, area, placement.centred);

        if (wanted != bounds)
            window.setBounds (wanted);
    }
} // namespace platform
