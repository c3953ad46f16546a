/*
 * Thins out ConfigureNotify events window by window, from two lists: when each window last had one
 * passed, and the latest one held back. An event meets passes() first; a held one leaves through
 * takeKept(), which counts as a pass, or through endTurn(), which does not. The times given must
 * all come from one millisecond clock.
 */
#include "platform/x11/ConfigureCoalescing.h"

#include <algorithm>

namespace platform
{
    namespace
    {
        auto keptFor (std::vector<XEvent>& kept, ::Window window)
        {
            return std::find_if (kept.begin(), kept.end(), [window] (const XEvent& k) { return k.xconfigure.event == window; });
        }
    } // namespace

    bool ConfigureCoalescing::gapIsOver (::Window window, double nowMs) const
    {
        const auto last = std::find_if (passed.begin(), passed.end(), [window] (const Passed& p) { return p.window == window; });
        // An unlisted window has had nothing passed lately, so its event may go. After a pass at
        // 1000 ms, 1199 is too soon and 1200 is not.
        return last == passed.end() || nowMs - last->atMs >= leastGapMs;
    }

    void ConfigureCoalescing::notePassed (::Window window, double nowMs)
    {
        // Windows come and go (menus); only those of the last gap count.
        passed.erase (std::remove_if (passed.begin(), passed.end(), [&] (const Passed& p) { return p.window == window || nowMs - p.atMs >= leastGapMs; }),
                      passed.end());
        passed.push_back ({ window, nowMs });
    }

    bool ConfigureCoalescing::passes (const XEvent& event, double nowMs)
    {
        if (event.type != ConfigureNotify)
            return true;

        const auto window = event.xconfigure.event;

        if (gapIsOver (window, nowMs))
        {
            notePassed (window, nowMs);
            return true;
        }

        // Overwriting in place leaves at most one kept event per window.
        if (const auto same = keptFor (kept, window); same != kept.end())
            *same = event;
        else
            kept.push_back (event);

        return false;
    }

    bool ConfigureCoalescing::takeKept (::Window window, XEvent& event, double nowMs)
    {
        const auto same = keptFor (kept, window);

        if (same == kept.end())
            return false;

        event = *same;
        kept.erase (same);
        notePassed (window, nowMs);
        return true;
    }

    std::vector<XEvent> ConfigureCoalescing::endTurn (double nowMs, bool queueEmpty)
    {
        std::vector<XEvent> due;

        for (auto it = kept.begin(); it != kept.end();)
        {
            if (queueEmpty || gapIsOver (it->xconfigure.event, nowMs))
            {
                // No pass is noted here: put back on the queue, the event meets passes() again,
                // which would then refuse it.
                due.push_back (*it);
                it = kept.erase (it);
            }
            else
            {
                ++it;
            }
        }

        return due;
    }
} // namespace platform
