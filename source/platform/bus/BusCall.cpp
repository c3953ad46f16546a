/*
 * Wraps GDBus's asynchronous call so that callers deal in a std::function instead of a C callback
 * and its data pointer. The function travels on the heap as the callback's data, and answered()
 * runs it once and frees it.
 */
#include "platform/bus/BusCall.h"

#include "platform/bus/GLibLoop.h"
#include "platform/bus/SessionBus.h"

#include <gio/gio.h>

#include <memory>

namespace platform::bus
{
    namespace
    {
        void answered (GObject* source, GAsyncResult* result, gpointer data)
        {
            const std::unique_ptr<Answer> then (static_cast<Answer*> (data));
            // Holds the reply until the function has returned, then releases it; an Answer that
            // wants to keep the reply must take its own reference. Failure and cancellation look
            // the same here, both nullptr.
            const SessionBus::CallAnswer answer (source, result);
            (*then) (answer.value);
        }
    } // namespace

    void call (GDBusConnection* connection,
               const juce::String& destination,
               const char* path,
               const char* interface,
               const char* method,
               GVariant* parameters,
               const char* replyType,
               GCancellable* cancellable,
               Answer then,
               int timeoutMs)
    {
        // A floating parameters value is consumed by the call. A reply that does not match
        // replyType counts as a failure.
        g_dbus_connection_call (connection,
                                destination.toRawUTF8(),
                                path,
                                interface,
                                method,
                                parameters,
                                replyType != nullptr ? G_VARIANT_TYPE (replyType) : nullptr,
                                G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                timeoutMs,
                                cancellable,
                                answered,
                                new Answer (std::move (then)));

        // GLib wakes no owner for what the message thread adds itself.
        juce::SharedResourcePointer<GLibLoop>()->kick();
    }

    void cancelAndRelease (GCancellable*& cancellable)
    {
        if (cancellable == nullptr)
            return;

        // Cancelled before the reference is dropped; a call still pending holds its own.
        g_cancellable_cancel (cancellable);
        g_object_unref (std::exchange (cancellable, nullptr));
    }
} // namespace platform::bus
