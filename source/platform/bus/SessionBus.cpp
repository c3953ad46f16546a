#include "platform/bus/SessionBus.h"

#include <gio/gio.h>
#include <sys/stat.h>

namespace platform
{
    //==============================================================================
    bool SessionBus::isNamed (const char* busAddress, const char* runtimeDirectory)
    {
        if (busAddress != nullptr && *busAddress != 0)
            return true;

        if (runtimeDirectory == nullptr || *runtimeDirectory != '/')
            return false;

        struct stat info
        {};
        const auto socketPath = juce::String (runtimeDirectory) + "/bus";
        return ::stat (socketPath.toRawUTF8(), &info) == 0 && S_ISSOCK (info.st_mode);
    }

    bool SessionBus::isNamedByEnvironment()
    {
        return isNamed (std::getenv ("DBUS_SESSION_BUS_ADDRESS"), std::getenv ("XDG_RUNTIME_DIR"));
    }

    GDBusConnection* SessionBus::connect()
    {
        GError* error = nullptr;
        auto* connection = g_bus_get_sync (G_BUS_TYPE_SESSION, nullptr, &error);

        if (connection == nullptr)
        {
            g_error_free (error);
            return nullptr;
        }

        // The shared connection would otherwise end the process when the bus
        // goes away; the clock keeps going without it.
        g_dbus_connection_set_exit_on_close (connection, FALSE);
        return connection;
    }

    //==============================================================================
    SessionBus::CallAnswer::CallAnswer (GObject* source, GAsyncResult* result)
    {
        GError* error = nullptr;
        value = g_dbus_connection_call_finish (G_DBUS_CONNECTION (source), result, &error);

        if (error != nullptr)
        {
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
