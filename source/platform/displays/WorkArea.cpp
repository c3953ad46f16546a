/*
 * Works out how much of each monitor windows may use, and where a window belongs once the monitors
 * have changed. On X11, honourWorkArea() reads the screen size, the work area and the docks'
 * struts from the server, and usableAreaOfDisplay() takes each display into the server's pixels,
 * cuts it there and converts it back. The result is written over userArea in the framework's own
 * list, the one piece of shared state touched here. The geometry functions keep no state and talk
 * to no server, working on their arguments alone. Several of them rely on the primary display
 * coming first in the lists they are given.
 */
#include "platform/displays/WorkArea.h"

#include <algorithm>

#if JUCE_LINUX || JUCE_BSD
    #include "platform/x11/XProperty.h"
#endif

namespace platform
{
    namespace
    {
        bool holds (juce::Rectangle<int> area, juce::Point<int> size) noexcept
        {
            return area.getWidth() >= size.x && area.getHeight() >= size.y;
        }
    } // namespace

    juce::Rectangle<int> usableArea (juce::Rectangle<int> displayArea, std::optional<juce::Rectangle<int>> workArea, juce::Point<int> leastSize) noexcept
    {
        if (! workArea.has_value())
            return displayArea;

        const auto inside = displayArea.getIntersection (*workArea);
        // The empty test is needed beside holds(): with the default least size of 0 by 0, even an
        // empty intersection would hold it.
        return inside.isEmpty() || ! holds (inside, leastSize) ? displayArea : inside;
    }

    std::optional<Strut> Strut::fromValues (const std::vector<long>& values, juce::Rectangle<int> screen) noexcept
    {
        Strut strut;

        if (values.size() == 12)
        {
            // Filled by position, so the order of Strut's fields has to stay the order of the
            // property's values.
            strut = { values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7], values[8], values[9], values[10], values[11] };
        }
        else if (values.size() == 4)
        {
            // The older form reserves each band along the whole of its edge.
            const long lastX = screen.getRight() - 1, lastY = screen.getBottom() - 1;
            // The ends are inclusive, as in the twelve-value form: on a 1920 by 1080 screen they
            // are 1079 and 1919, and areaLessStruts() adds the one back.
            strut = { values[0], values[1], values[2], values[3], 0, lastY, 0, lastY, 0, lastX, 0, lastX };
        }
        else
        {
            return {};
        }

        return strut;
    }

    juce::Rectangle<int> areaLessStruts (juce::Rectangle<int> displayArea, juce::Rectangle<int> screen, const std::vector<Strut>& struts) noexcept
    {
        // Each strut cuts what the ones before it left. Bands are measured from the screen's edge,
        // so two docks on one edge cost the deeper of the two, not their sum: after a left strut
        // of 50, one of 30 no longer reaches the area.
        auto area = displayArea;
        // Only the screen's size is used; its top left is taken to be 0, 0.
        const auto width = screen.getWidth(), height = screen.getHeight();

        // Any value, however wild, as far as it goes on the screen; the ends
        // along an edge are inclusive.
        const auto x = [&] (long v) { return (int) juce::jlimit (0L, (long) width, v); };
        const auto y = [&] (long v) { return (int) juce::jlimit (0L, (long) height, v); };
        const auto band = [] (int x1, int y1, int x2, int y2) { return juce::Rectangle<int>::leftTopRightBottom (x1, y1, x2, y2); };

        for (const auto& s : struts)
        {
            // A strut of 0 makes a band without width, whose intersection is empty, so that edge
            // stays as it is.
            if (const auto cut = area.getIntersection (band (0, y (s.leftStartY), x (s.left), y (s.leftEndY + 1))); ! cut.isEmpty())
                area.setLeft (cut.getRight());

            if (const auto cut = area.getIntersection (band (width - x (s.right), y (s.rightStartY), width, y (s.rightEndY + 1))); ! cut.isEmpty())
                area.setRight (cut.getX());

            if (const auto cut = area.getIntersection (band (x (s.topStartX), 0, x (s.topEndX + 1), y (s.top))); ! cut.isEmpty())
                area.setTop (cut.getBottom());

            // With two 1920 by 1080 monitors side by side, a bottom strut of 40 from 1920 to 3839
            // gives a band from x 1920 to 3840 and y 1040 to 1080. The left monitor is not
            // touched; the right one now ends at 1040.
            if (const auto cut = area.getIntersection (band (x (s.bottomStartX), height - y (s.bottom), x (s.bottomEndX + 1), height)); ! cut.isEmpty())
                area.setBottom (cut.getY());
        }

        return area;
    }

    std::vector<juce::Rectangle<int>> usableAreas (const std::vector<juce::Rectangle<int>>& displays,
                                                   juce::Rectangle<int> screen,
                                                   std::optional<juce::Rectangle<int>> workArea,
                                                   const std::vector<Strut>& struts,
                                                   juce::Point<int> leastSize) noexcept
    {
        std::vector<juce::Rectangle<int>> areas;

        for (size_t i = 0; i < displays.size(); ++i)
        {
            const auto& display = displays[i];

            // A single strut is enough to set the work area aside for every display, the primary
            // included.
            if (! struts.empty())
            {
                const auto less = areaLessStruts (display, screen, struts);
                // A strut for an inner edge can swallow a whole neighbour: a left strut of 1970,
                // for a 50 pixel dock on the right of two 1920 wide monitors, leaves nothing of
                // the left one, which therefore gets its whole area back.
                areas.push_back (less.isEmpty() || ! holds (less, leastSize) ? display : less);
            }
            else
            {
                areas.push_back (i == 0 ? usableArea (display, workArea, leastSize) : display);
            }
        }

        return areas;
    }

    std::optional<juce::Rectangle<int>> workAreaOfDesktop (const std::vector<long>& values, long desktop) noexcept
    {
        // A window manager with one work area for all desktops writes just one.
        const auto count = (long) values.size() / 4;

        // Also keeps the limits below in order, since count - 1 would be -1. An incomplete group
        // of fewer than four values at the end is not counted.
        if (count == 0)
            return {};

        // Out of range desktops take the nearest entry: with eight values, desktop 5 reads the
        // second rectangle, from index 4, and desktop -1 the first.
        const auto first = (size_t) (juce::jlimit (0L, count - 1, desktop) * 4);
        const juce::Rectangle<int> area ((int) values[first], (int) values[first + 1], (int) values[first + 2], (int) values[first + 3]);

        if (area.isEmpty())
            return {};

        return area;
    }

    namespace
    {
        // Each display has a scale and an origin of its own in both spaces; one
        // display's conversion applied to another's area puts it elsewhere.
        juce::Rectangle<int> physicalAreaOf (const juce::Displays::Display& d) noexcept
        {
            return { d.topLeftPhysical.x,
                     d.topLeftPhysical.y,
                     juce::roundToInt (d.totalArea.getWidth() * d.scale),
                     juce::roundToInt (d.totalArea.getHeight() * d.scale) };
        }

        juce::Rectangle<int> logicalAreaOf (const juce::Displays::Display& d, juce::Rectangle<int> physical) noexcept
        {
            // Undoes physicalAreaOf(): with scale 2, a physical origin of 3840, 0 and a logical
            // one of 1920, 0, the physical area 3840, 54, 3840 by 2106 becomes 0, 27, 1920 by
            // 1053, then moves to 1920, 27.
            const auto relative = (physical - d.topLeftPhysical).toDouble() / d.scale;
            // The intersection keeps rounding from pushing an edge past the display.
            return (relative + d.totalArea.getPosition().toDouble()).toNearestIntEdges().getIntersection (d.totalArea);
        }

        int overlap (juce::Rectangle<int> a, juce::Rectangle<int> b) noexcept
        {
            const auto both = a.getIntersection (b);
            return both.getWidth() * both.getHeight();
        }

        // The monitor holding most of the window; none where it is on none.
        const MonitorAreas* holdingMostOf (juce::Rectangle<int> window, const std::vector<MonitorAreas>& monitors) noexcept
        {
            // Points into the caller's vector, so it is good only as long as that is unchanged.
            // The strict comparison leaves a tie with the earlier monitor, and one with no overlap
            // is not chosen.
            const MonitorAreas* found = nullptr;

            for (const auto& m : monitors)
                if (overlap (m.area, window) > (found != nullptr ? overlap (found->area, window) : 0))
                    found = &m;

            return found;
        }
    } // namespace

    juce::Rectangle<int> usableAreaOfDisplay (const juce::Displays::Display& display,
                                              juce::Rectangle<int> screen,
                                              std::optional<juce::Rectangle<int>> workArea,
                                              const std::vector<Strut>& struts,
                                              juce::Point<int> leastSize) noexcept
    {
        // usableAreas() compares in the server's pixels: a least size of 400 by 100 at scale 2 is
        // asked for as 800 by 200.
        const auto least = (leastSize.toDouble() * display.scale).toInt();
        // The list holds just this display, so it is at index 0 and gets the work area whenever
        // one is passed; for any display but the primary the caller has to pass none.
        const auto area = logicalAreaOf (display, usableAreas ({ physicalAreaOf (display) }, screen, workArea, struts, least).front());
        return area.isEmpty() ? display.totalArea : area;
    }

    Placement placementAfterScreenChange (juce::Rectangle<int> window,
                                          int titleBarHeight,
                                          const std::vector<MonitorAreas>& before,
                                          const std::vector<MonitorAreas>& after) noexcept
    {
        // The default placement has an empty area, which means the window stays. Past this point
        // after.front() exists.
        if (after.empty())
            return {};

        // Clamped to the window's own height, so a window of 10 rows with a title bar of 24 is
        // judged by its 10 rows. The inner maximum keeps the limits in order for a window without
        // height.
        const auto titleBar = window.withHeight (juce::jlimit (1, juce::jmax (1, window.getHeight()), titleBarHeight));

        for (const auto& m : after)
        {
            // The full height of the title bar and half its width have to be on one monitor's
            // usable area: for a window 400 wide, 200 pixels. Parts on two monitors are not added
            // up.
            if (const auto on = m.usable.getIntersection (titleBar); on.getHeight() == titleBar.getHeight() && on.getWidth() * 2 >= titleBar.getWidth())
            {
                // Its grip and close button belong on the monitor it is on, and
                // where that one has changed (a window manager may have moved
                // the window already, just far enough to leave some of it on
                // the screen), the window is brought wholly inside it.
                const auto* most = holdingMostOf (window, after);
                const auto& home = most != nullptr ? *most : m;
                const auto fits = window.getWidth() <= home.usable.getWidth() && window.getHeight() <= home.usable.getHeight();
                // Compares the whole area, not the usable one: a panel that appears does not by
                // itself make the monitor count as changed.
                const auto unchanged = std::any_of (before.begin(), before.end(), [&] (const auto& b) { return b.origin == home.origin && b.area == home.area; });
                return fits && (unchanged || home.usable.contains (window)) ? Placement() : Placement { home.usable, false };
            }
        }

        // The title bar is out of reach here, so the old layout tells which monitor was the
        // window's. The match is by origin alone, so a monitor with a new mode is still found.
        if (const auto* was = holdingMostOf (window, before))
            for (const auto& m : after)
                if (m.origin == was->origin)
                    return { m.usable, false };

        return { after.front().usable, true };
    }

    juce::Rectangle<int> placedWithin (juce::Rectangle<int> window, juce::Rectangle<int> area, bool centred) noexcept
    {
        const auto along = [] (int at, int length, int start, int room, bool middle) {
            // Tested first so that the room left over is never negative below, which would centre
            // the window before the area's start or turn the limits round.
            if (length >= room)
                return start;

            // A window 400 wide at 1800 in an area from 0 to 1920 goes to 1520, or to 760 when
            // centred.
            return middle ? start + (room - length) / 2 : juce::jlimit (start, start + room - length, at);
        };

        return window.withPosition (along (window.getX(), window.getWidth(), area.getX(), area.getWidth(), centred),
                                    along (window.getY(), window.getHeight(), area.getY(), area.getHeight(), centred));
    }

#if JUCE_LINUX || JUCE_BSD
    namespace
    {
        std::vector<long> readCardinals (Display* display, ::Window window, const char* name)
        {
            std::vector<long> values;

            // As the signed ints the area is made of; a desktop number of
            // 0xFFFFFFFF (none) becomes -1, and so the first desktop.
            for (auto value : readProperty32 (display, window, XInternAtom (display, name, False), XA_CARDINAL))
                values.push_back ((long) (juce::int32) value);

            return values;
        }

        std::optional<juce::Rectangle<int>> readWorkArea (Display* display)
        {
            const auto root = DefaultRootWindow (display);
            const auto desktop = readCardinals (display, root, "_NET_CURRENT_DESKTOP");
            return workAreaOfDesktop (readCardinals (display, root, "_NET_WORKAREA"), desktop.empty() ? 0 : desktop.front());
        }

        juce::Rectangle<int> readScreen (Display* display)
        {
            // Asked of the server: Xlib's own figures for the screen are those
            // of the moment the connection was made.
            ::Window treeRoot = 0;
            int x = 0, y = 0;
            unsigned int width = 0, height = 0, border = 0, depth = 0;

            // An empty screen on failure makes applyUsableAreas() skip the struts, which cannot be
            // placed without its size.
            if (XGetGeometry (display, DefaultRootWindow (display), &treeRoot, &x, &y, &width, &height, &border, &depth) == 0)
                return {};

            return { (int) width, (int) height };
        }

        std::vector<Strut> readStruts (Display* display, juce::Rectangle<int> screen, bool everyTopLevel)
        {
            // Docks are managed windows, listed with all the others. Where the
            // window manager sets no work area, its bar may be no client at
            // all (i3bar, awesome's wibar, a dock it does not manage): then
            // every top-level window, the root's children, is asked too.
            std::vector<Strut> struts;
            const auto root = DefaultRootWindow (display);
            auto windows = readProperty32 (display, root, XInternAtom (display, "_NET_CLIENT_LIST", False), XA_WINDOW);

            if (everyTopLevel)
            {
                ::Window treeRoot = 0, parent = 0, *children = nullptr;
                unsigned int count = 0;

                if (XQueryTree (display, root, &treeRoot, &parent, &children, &count) != 0 && children != nullptr)
                {
                    // A window in both lists is asked once. Asking twice would cost only time, as
                    // cutting the same band again changes nothing.
                    for (unsigned int i = 0; i < count; ++i)
                        if (std::find (windows.begin(), windows.end(), (unsigned long) children[i]) == windows.end())
                            windows.push_back ((unsigned long) children[i]);

                    // Xlib allocates the list of children and leaves it to the caller to free.
                    XFree (children);
                }
            }

            for (auto window : windows)
            {
                auto values = readCardinals (display, (::Window) window, "_NET_WM_STRUT_PARTIAL");

                // The older property is read only where the newer gives no values, so a dock that
                // sets both is counted by its more exact one.
                if (values.empty())
                    values = readCardinals (display, (::Window) window, "_NET_WM_STRUT");

                // Struts that reserve nothing are left out because usableAreas() drops the work
                // area as soon as its list of struts is not empty.
                if (const auto strut = Strut::fromValues (values, screen))
                    if (strut->left > 0 || strut->right > 0 || strut->top > 0 || strut->bottom > 0)
                        struts.push_back (*strut);
            }

            return struts;
        }

        void applyUsableAreas (Display* display, juce::Point<int> leastSize)
        {
            // The list is public but handed out read-only; Desktop owns it as a plain,
            // non-const object and rebuilds it, all but this field, on its own.
            auto& list = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).displays;

            // The primary first: the work area is its alone.
            std::vector<int> order;

            // Indices are sorted rather than the displays, so the framework's list keeps its own
            // order. Where no display is marked as main, the first takes the primary's place.
            for (int i = 0; i < list.size(); ++i)
                if (list.getReference (i).isMain)
                    order.insert (order.begin(), i);
                else
                    order.push_back (i);

            // Without a connection there is no screen, work area or strut, and so nothing is cut
            // from any display.
            const auto screen = display != nullptr ? readScreen (display) : juce::Rectangle<int>();
            const auto workArea = display != nullptr ? readWorkArea (display) : std::nullopt;
            const auto struts = display != nullptr && ! screen.isEmpty() ? readStruts (display, screen, ! workArea.has_value()) : std::vector<Strut>();

            for (size_t k = 0; k < order.size(); ++k)
            {
                // A reference, so that the new area lands in the framework's list and not in a
                // copy.
                auto& d = list.getReference (order[k]);
                d.userArea = usableAreaOfDisplay (d, screen, k == 0 ? workArea : std::nullopt, struts, leastSize);
            }
        }
    } // namespace
#endif

    void honourWorkArea (_XDisplay* connection, juce::Point<int> leastWindowSize)
    {
#if JUCE_LINUX || JUCE_BSD
        // XOpenDisplay() gives null where no server can be reached, which applyUsableAreas()
        // accepts.
        auto* own = connection == nullptr ? XOpenDisplay (nullptr) : nullptr;
        auto* display = connection != nullptr ? connection : own;
        applyUsableAreas (display, leastWindowSize);

        // Only a connection opened here is closed; the caller's stays open.
        if (own != nullptr)
            XCloseDisplay (own);
#else
        juce::ignoreUnused (connection, leastWindowSize);
#endif
    }
} // namespace platform
