#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>

// GDBus's types, named without its headers.
typedef struct _GCancellable GCancellable;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace platform::bus
{
    //==============================================================================
    /** What a caller hears of an asynchronous call, on the message thread: the
        reply, which it does not own, or nullptr where the call failed or was
        cancelled.
    */
    using Answer = std::function<void (GVariant* reply)>;

    /** GDBus's own bound for a call (25 s). */
    constexpr int defaultTimeoutMs = -1;

    /** Calls a method without waiting, never starting the destination by
        activation (a service started for nobody would answer for nobody).
        `then` runs once, through GLib's context on the message thread; a
        cancelled call is answered too, later, so whatever `then` touches must
        still be there or be reached through answerTo().
    */
    void call (GDBusConnection* connection,
               const juce::String& destination,
               const char* path,
               const char* interface,
               const char* method,
               GVariant* parameters,
               const char* replyType,
               GCancellable* cancellable,
               Answer then,
               int timeoutMs = defaultTimeoutMs);

    /** The answer for an object that may have gone by the time it comes:
        dropped then, through a weak reference (the owner declares
        JUCE_DECLARE_WEAK_REFERENCEABLE). `then` is a member function taking the
        reply, or anything callable as then (owner, reply): a lambda that also
        carries what the owner needs to tell a stale answer from a current one
        (a generation number, the destination it asked).
    */
    template <typename Owner, typename Then>
    Answer answerTo (Owner& owner, Then then)
    {
        return [weak = juce::WeakReference<Owner> (&owner), then = std::move (then)] (GVariant* reply) {
            if (auto* self = weak.get())
                std::invoke (then, *self, reply);
        };
    }

    //==============================================================================
    /** Cancels what was started with a cancellable, lets go of it and leaves
        nullptr in its place; nothing where there is none.
    */
    void cancelAndRelease (GCancellable*& cancellable);
} // namespace platform::bus
