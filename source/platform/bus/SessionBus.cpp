/*
 * Takes GLib's shared session connection in the background and reports the outcome once. The
 * attempt carries a heap-allocated weak reference, so connectionMade can run after the object has
 * gone and then only tidies up. CallAnswer does the matching work for single calls, finishing one
 * and owning its reply for the length of a callback.
 */
#include "platform/bus/SessionBus.h"

#include "platform/bus/BusCall.h"

#include <gio/gio.h>
#include <sys/stat.h>

namespace platform
{
    //==============================================================================
    bool SessionBus::isNamed (const char* busAddress, const char* runtimeDirectory)
    {
        // A non-empty address is taken at its word; whether a bus answers there shows only on
        // connecting.
        if (busAddress != nullptr && *busAddress != 0)
            return true;

        if (runtimeDirectory == nullptr || *runtimeDirectory != '/')
            return false;

        struct stat info
        {};
        const auto socketPath = juce::String (runtimeDirectory) + "/bus";
        // With /run/user/1000 the path tried is /run/user/1000/bus, and it has to be a socket: an
        // ordinary file of that name gives false.
        return ::stat (socketPath.toRawUTF8(), &info) == 0 && S_ISSOCK (info.st_mode);
    }

    bool SessionBus::isNamedByEnvironment()
    {
        return isNamed (std::getenv ("DBUS_SESSION_BUS_ADDRESS"), std::getenv ("XDG_RUNTIME_DIR"));
    }

    //==============================================================================
    SessionBus::SessionBus (std::function<void (GDBusConnection*)> whenConnected)
        : connected (std::move (whenConnected)),
          cancellable (g_cancellable_new())
    {
        // The answer comes through GLib's context, on the message thread; it
        // holds a weak reference only, since this may be gone by then.
        g_bus_get (G_BUS_TYPE_SESSION, cancellable, &SessionBus::connectionMade, new juce::WeakReference<SessionBus> (this));
        loop->kick();
    }

    SessionBus::~SessionBus()
    {
        // The cancelled attempt still ends in connectionMade, which finds its weak reference
        // empty.
        bus::cancelAndRelease (cancellable);

        // Gives up this object's reference only; other holders keep the shared connection.
        if (connection != nullptr)
            g_object_unref (connection);

        loop->kick();
    }

    void SessionBus::connectionMade (GObject*, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<juce::WeakReference<SessionBus>> owner (static_cast<juce::WeakReference<SessionBus>*> (data));
        GError* error = nullptr;
        // Finished even when the owner has gone, since a successful result carries a reference
        // that somebody must release.
        auto* made = g_bus_get_finish (result, &error);

        if (error != nullptr)
            g_error_free (error);

        if (made != nullptr)
        {
            // The shared connection would otherwise end the process when the
            // bus goes away; the clock keeps going without it.
            g_dbus_connection_set_exit_on_close (made, FALSE);
        }

        auto* self = owner->get();

        if (self == nullptr)
        {
            if (made != nullptr)
                g_object_unref (made);

            return;
        }

        // Takes over that reference, and is set before the callback so that getConnection()
        // already works inside it, as StatusWatch needs for its first call. After a failure it
        // stays nullptr while answered still turns true.
        self->connection = made;
        self->answered = true;

        if (self->connected != nullptr)
            self->connected (made);
    }

    //==============================================================================
    SessionBus::CallAnswer::CallAnswer (GObject* source, GAsyncResult* result)
    {
        GError* error = nullptr;
        value = g_dbus_connection_call_finish (G_DBUS_CONNECTION (source), result, &error);

        if (error != nullptr)
        {
            // Set for cancellation alone; a timeout or an error from the other side leaves it
            // false, with value nullptr in each case.
            cancelled = g_error_matches (error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            g_error_free (error);
        }
    }

    SessionBus::CallAnswer::~CallAnswer()
    {
        if (value != nullptr)
            g_variant_unref (value);
    }
} // namespace platform
