#pragma once

#include <juce_core/juce_core.h>

#include <functional>

typedef struct _GCancellable GCancellable;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace platform::atspi
{
    //==============================================================================
    /** What the bridge's units hear of an asynchronous call: the reply, or
        nullptr where the call failed or was cancelled.
    */
    using Answer = std::function<void (GVariant* reply)>;

    /** Calls a method without waiting (never starting the destination by
        activation); `then` runs on the message thread with the reply, which it
        does not own.
    */
    void call (GDBusConnection* connection, const juce::String& destination, const char* path, const char* interface, const char* method, GVariant* parameters, const char* replyType, GCancellable* cancellable, Answer then);

    /** The answer for a member of an object that may have gone by the time it
        comes: dropped then, through a weak reference. The member hears the
        reply and the destination it was asked of.
    */
    template <typename Owner>
    Answer answerTo (Owner& owner, void (Owner::*then) (GVariant*, const juce::String&), const juce::String& destination)
    {
        return [weak = juce::WeakReference<Owner> (&owner), then, destination] (GVariant* reply) {
            if (auto* self = weak.get())
                (self->*then) (reply, destination);
        };
    }
} // namespace platform::atspi
