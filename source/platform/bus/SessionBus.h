#pragma once

#include <juce_core/juce_core.h>

// GDBus's types, named without its headers: what includes this need not
// speak GLib itself.
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GAsyncResult GAsyncResult;
typedef struct _GObject GObject;
typedef struct _GVariant GVariant;

namespace platform
{
    //==============================================================================
    /** The process's connection to the session bus, for whatever speaks on it
        through GDBus (the global menu, and later users of the bus).

        GLib shares one connection per process; this takes it and sees that the
        process does not end when the bus goes (GDBus's default). Its callbacks
        run on GLib's default context, which a GLibLoop runs inside the message
        loop: hold one while using the connection.
    */
    class SessionBus final
    {
    public:
        /** Whether the environment names a session bus to connect to without
            starting one: DBUS_SESSION_BUS_ADDRESS set, or a socket at
            $XDG_RUNTIME_DIR/bus. (GLib would otherwise launch a bus of its own
            through dbus-launch.)
        */
        static bool isNamed (const char* busAddress, const char* runtimeDirectory);

        /** The same, read from this process's environment. */
        static bool isNamedByEnvironment();

        /** The session connection, with a reference of the caller's own, or
            nullptr where there is none.
        */
        static GDBusConnection* connect();

        //==============================================================================
        /** One reading of a g_dbus_connection_call's answer, for its callback:
            its value (none where the call failed), and whether the call was
            cancelled, after which whoever made it must not be touched.
        */
        struct CallAnswer
        {
            CallAnswer (GObject* source, GAsyncResult* result);
            ~CallAnswer();

            GVariant* value = nullptr;
            bool cancelled = false;

            JUCE_DECLARE_NON_COPYABLE (CallAnswer)
        };
    };
} // namespace platform
