#pragma once

#include "platform/accessibility/AtSpiRules.h"
#include "platform/bus/GLibLoop.h"

#include <juce_events/juce_events.h>

typedef struct _GAsyncResult GAsyncResult;
typedef struct _GCancellable GCancellable;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GObject GObject;
typedef struct _GVariant GVariant;

namespace platform::atspi
{
    //==============================================================================
    /** The application's place on the accessibility bus: a connection of its
        own, the application embedded with the registry (one Socket.Embed per
        owner of org.a11y.atspi.Registry, started by activation if need be, as
        every toolkit's bridge does, and again with each owner that takes the
        name later), and the listeners the registry tells of
        (GetRegisteredEvents after each Embed, then EventListenerRegistered and
        EventListenerDeregistered).

        The connection is opened without waiting; the listener hears of it
        before anything is asked of the registry, so that the objects are there
        when the registry first looks, and again before it is closed.
    */
    class RegistryLink final
    {
    public:
        struct Listener
        {
            virtual ~Listener() = default;

            /** Connected: put the objects on the connection. */
            virtual void connected (GDBusConnection* connection) = 0;

            /** About to close: take them off. */
            virtual void closing (GDBusConnection* connection) = 0;

            /** Embedded: the registry's answer is the application's parent. */
            virtual void embedded (const juce::String& desktopName, const juce::String& desktopPath) = 0;

            /** The registry's listeners read after an Embed: what is to be told
                of the application as it arrives can go out now.
            */
            virtual void listenersKnown() {}
        };

        explicit RegistryLink (Listener& listener);
        ~RegistryLink();

        /** Opens the connection to the bus at address. */
        void connect (const juce::String& address);

        /** Unembeds, closes and forgets the registry and its listeners. */
        void leave();

        /** connect() has been called since the last leave(). */
        bool isConnecting() const noexcept { return cancellable != nullptr; }

        GDBusConnection* getConnection() const noexcept { return connection; }

        /** The connection's own name on the bus; empty while off it. */
        const juce::String& getUniqueName() const noexcept { return uniqueName; }

        bool isEmbedded() const noexcept { return embeddedWith.isNotEmpty(); }
        int getEmbedCount() const noexcept { return embedCount; }
        const Listeners& getListeners() const noexcept { return listeners; }

        /** Embedded, and some listener asks the registry for this event. */
        bool isHeard (juce::StringRef event) const { return connection != nullptr && isEmbedded() && listeners.hears (event); }

    private:
        static void onOpened (GObject*, GAsyncResult*, void*);
        void opened (GDBusConnection* made);

        void embed (const juce::String& owner);
        void embedAnswered (GVariant* reply, const juce::String& owner);
        void listenersRead (GVariant* reply, const juce::String& owner);
        void addListener (GVariant* entry);

        static bool readListener (GVariant* entry, juce::String& busName, juce::String& event);
        static void onRegistryAppeared (GDBusConnection*, const char*, const char*, void*);
        static void onRegistryVanished (GDBusConnection*, const char*, void*);
        static void onListenerRegistered (GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, void*);
        static void onListenerDeregistered (GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, void*);

        Listener& listener;
        juce::SharedResourcePointer<GLibLoop> loop;
        bool wanted = false;
        GCancellable* cancellable = nullptr;
        GDBusConnection* connection = nullptr;
        juce::String uniqueName;
        unsigned int registryWatch = 0, registeredSubscription = 0, deregisteredSubscription = 0;
        juce::String embeddedWith, pendingWith;
        int embedCount = 0;
        Listeners listeners;

        JUCE_DECLARE_WEAK_REFERENCEABLE (RegistryLink)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegistryLink)
    };
} // namespace platform::atspi
