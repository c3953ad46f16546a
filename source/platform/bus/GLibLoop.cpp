/*
 * Splits one turn of GLib's main context over the message loop: prepareToWait() does GLib's
 * prepare and query, the framework waits on the descriptors and a timer, and iterate() does check
 * and dispatch and then prepares again. GLib needs these steps in that order, with the same
 * priority and records carried from query to check. Descriptors, timer and kick() all end in
 * iterate(); runUntil() instead lets GLib do whole turns itself. The iterating flag keeps the two
 * from nesting, and without ownership of the context neither runs it.
 */
#include "platform/bus/GLibLoop.h"

#include <glib.h>
#include <poll.h>

namespace platform
{
    // GPollFD is laid out as the record kept here, so that GLib fills it in place.
    static_assert (sizeof (GPollFD) == sizeof (int) + 2 * sizeof (unsigned short));

    GLibLoop::GLibLoop()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        owned = g_main_context_acquire (g_main_context_default()) != FALSE;

        if (owned)
            prepareToWait();
    }

    GLibLoop::~GLibLoop()
    {
        stopTimer();
        cancelPendingUpdate();

        // The registered callbacks hold a bare this, so none may outlive it.
        for (const auto& [fd, events] : watched)
            juce::LinuxEventLoop::unregisterFdCallback (fd);

        if (owned)
            g_main_context_release (g_main_context_default());
    }

    void GLibLoop::kick()
    {
        if (owned)
            triggerAsyncUpdate();
    }

    bool GLibLoop::runUntil (const std::function<bool()>& isDone, juce::uint32 deadlineMs)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (! owned || iterating)
            return isDone();

        const juce::ScopedValueSetter<bool> guard (iterating, true);
        auto* context = g_main_context_default();

        while (! isDone())
        {
            const auto now = juce::Time::getMillisecondCounter();

            // Also keeps the unsigned subtraction below from wrapping. At 1000 with a deadline of
            // 1250 the source gets 250 ms; if something else wakes GLib at 1100, the next round
            // gets 150.
            if (now >= deadlineMs)
                break;

            // GLib blocks until a source is ready: one that is ready at the
            // deadline keeps the wait bounded.
            auto* deadline = g_timeout_source_new (deadlineMs - now);
            g_source_set_callback (
                deadline, [] (gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
            g_source_attach (deadline, context);
            g_main_context_iteration (context, TRUE);
            g_source_destroy (deadline);
            g_source_unref (deadline);
        }

        // What was prepared for the framework's poll is stale now.
        prepareToWait();
        return isDone();
    }

    //==============================================================================
    void GLibLoop::iterate()
    {
        // A callback dispatched from here may itself kick; that comes back through
        // the queue, never into a dispatch already running.
        if (! owned || iterating)
            return;

        const juce::ScopedValueSetter<bool> guard (iterating, true);
        auto* context = g_main_context_default();

        if (! prepared)
            prepareToWait();

        // What the framework's poll saw is not kept, so ask once more, without
        // waiting: GLib's check needs each descriptor's events.
        auto* records = reinterpret_cast<GPollFD*> (polled.data());
        const auto count = static_cast<int> (polled.size());

        if (count > 0)
            g_poll (records, static_cast<guint> (count), 0);

        prepared = false;

        if (g_main_context_check (context, maxPriority, records, count))
            g_main_context_dispatch (context);

        prepareToWait();
    }

    void GLibLoop::prepareToWait()
    {
        auto* context = g_main_context_default();
        const auto ready = g_main_context_prepare (context, &maxPriority) != FALSE;

        gint timeout = -1;
        polled.resize (juce::jmax<size_t> (polled.size(), 4));

        // The query fills no more than capacity and returns how many records it has. Starting at 4
        // with 6 needed, the list grows to 6 and is queried again; with 2 needed it is cut to 2.
        for (;;)
        {
            const auto capacity = static_cast<gint> (polled.size());
            const auto needed = g_main_context_query (context, maxPriority, &timeout, reinterpret_cast<GPollFD*> (polled.data()), capacity);

            if (needed <= capacity)
            {
                polled.resize (static_cast<size_t> (needed));
                break;
            }

            polled.resize (static_cast<size_t> (needed));
        }

        prepared = true;

        for (auto& record : polled)
            record.revents = 0;

        watchDescriptors();

        // Ready work goes through the message queue, so other messages get their turn. A timeout
        // of -1 means that only a descriptor or a kick ends the wait.
        if (ready || timeout == 0)
        {
            stopTimer();
            triggerAsyncUpdate();
        }
        else if (timeout > 0)
        {
            startTimer (timeout);
        }
        else
        {
            stopTimer();
        }
    }

    void GLibLoop::watchDescriptors()
    {
        std::map<int, short> wanted;

        // Records for one descriptor are merged, since each gets a single callback. Errors and
        // hang-ups need no asking: poll() reports them regardless.
        for (const auto& record : polled)
            wanted[record.fd] |= static_cast<short> (record.events & (POLLIN | POLLOUT | POLLPRI));

        for (auto it = watched.begin(); it != watched.end();)
        {
            const auto found = wanted.find (it->first);

            // A changed mask is dropped here and registered anew below: descriptor 7, watched for
            // POLLIN and now wanted for POLLIN | POLLOUT, leaves the map and returns with both.
            if (found == wanted.end() || found->second != it->second)
            {
                juce::LinuxEventLoop::unregisterFdCallback (it->first);
                it = watched.erase (it);
            }
            else
            {
                ++it;
            }
        }

        for (const auto& [fd, events] : wanted)
        {
            if (watched.count (fd) != 0)
                continue;

            juce::LinuxEventLoop::registerFdCallback (
                fd, [this] (int) { iterate(); }, events);
            watched.emplace (fd, events);
        }
    }
} // namespace platform
