#pragma once

#include "platform/bus/GLibLoop.h"

#include <juce_events/juce_events.h>

#include <functional>

// GDBus's types, named without its headers: what includes this need not
// speak GLib itself.
typedef struct _GCancellable GCancellable;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GAsyncResult GAsyncResult;
typedef struct _GObject GObject;
typedef struct _GVariant GVariant;

namespace platform
{
    //==============================================================================
    /** The process's connection to the session bus, for whatever speaks on it
        through GDBus (the global menu, a screen reader's bridge).

        Made in the background: a bus can be slow, silent or gone, and nothing
        on the message thread waits for it (GDBus's own wait for a silent bus's
        authentication has no bound, and its Hello waits 25 s). GLib shares one
        connection per process; this takes it and sees that the process does
        not end when the bus goes (GDBus's default). Its callbacks, and those
        of everything said on the connection, run on GLib's default context,
        which the GLibLoop this holds runs inside the message loop; a caller
        that needs an answer before the loop runs can wait for it, bounded,
        with GLibLoop::runUntil().
    */
    class SessionBus final
    {
    public:
        /** Starts connecting. `connected` is called once, on the message
            thread, with the connection when it is made, or with nullptr when it
            cannot be; never after this object has gone. Make one only where
            isNamedByEnvironment() says so: GLib would otherwise start a bus.
        */
        explicit SessionBus (std::function<void (GDBusConnection*)> connected);
        ~SessionBus();

        /** The connection once made (this object keeps a reference), or nullptr. */
        GDBusConnection* getConnection() const noexcept { return connection; }

        /** Whether the attempt has ended, made or failed. */
        bool hasAnswered() const noexcept { return answered; }

        /** Whether the environment names a session bus to connect to without
            starting one: DBUS_SESSION_BUS_ADDRESS set, or a socket at
            $XDG_RUNTIME_DIR/bus. (GLib would otherwise launch a bus of its own
            through dbus-launch.)
        */
        static bool isNamed (const char* busAddress, const char* runtimeDirectory);

        /** The same, read from this process's environment. */
        static bool isNamedByEnvironment();

        //==============================================================================
        /** One reading of a g_dbus_connection_call's answer, for its callback:
            its value (none where the call failed), whether the call was
            cancelled, after which whoever made it must not be touched, and
            what GLib said of a failure.
        */
        struct CallAnswer
        {
            CallAnswer (GObject* source, GAsyncResult* result);
            ~CallAnswer();

            GVariant* value = nullptr;
            bool cancelled = false;
            juce::String error;

            JUCE_DECLARE_NON_COPYABLE (CallAnswer)
        };

    private:
        static void connectionMade (GObject*, GAsyncResult*, void*);

        std::function<void (GDBusConnection*)> connected;
        juce::SharedResourcePointer<GLibLoop> loop;
        GCancellable* cancellable = nullptr;
        GDBusConnection* connection = nullptr;
        bool answered = false;

        JUCE_DECLARE_WEAK_REFERENCEABLE (SessionBus)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SessionBus)
    };
} // namespace platform
