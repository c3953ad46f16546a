#pragma once

#include "platform/bus/GLibLoop.h"
#include "platform/bus/SessionBus.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace platform::atspi
{
    //==============================================================================
    /** Whether the desktop wants the accessibility bus, and where it is, as the
        session bus tells: org.a11y.Bus watched (never started), org.a11y.Status
        read whole at each PropertiesChanged (the launcher sets IsEnabled with
        ScreenReaderEnabled and tells of only one), and org.a11y.Bus.GetAddress
        asked each time the flags turn on.

        Speaks on the process's shared session connection (SessionBus), made
        here only where the environment names a bus. Everything asynchronous;
        the listener hears on the message thread, never after this has gone.
    */
    class StatusWatch final
    {
    public:
        struct Listener
        {
            virtual ~Listener() = default;

            /** Accessibility is on and the bus is at address. */
            virtual void accessibilityBusFound (const juce::String& address) = 0;

            /** The flags are off, or the bus launcher has gone. */
            virtual void accessibilitySwitchedOff() = 0;
        };

        explicit StatusWatch (Listener& listener);
        ~StatusWatch();

    private:
        void sessionConnected (GDBusConnection* connection);
        GDBusConnection* session() const noexcept { return sessionBus != nullptr ? sessionBus->getConnection() : nullptr; }
        void askForStatus();
        void statusRead (GVariant* reply);
        void readStatus (GVariant* properties);
        void followStatus();
        void addressRead (GVariant* reply);

        static void onBusAppeared (GDBusConnection*, const char*, const char*, void*);
        static void onBusVanished (GDBusConnection*, const char*, void*);
        static void onStatusChanged (GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, void*);

        Listener& listener;
        juce::SharedResourcePointer<GLibLoop> loop;
        GCancellable* sessionCancellable = nullptr;
        GCancellable* addressCancellable = nullptr;
        std::unique_ptr<SessionBus> sessionBus;
        unsigned int statusSubscription = 0, busWatch = 0;
        bool busOwned = false, isEnabled = false, screenReaderEnabled = false, switchedOn = false;

        JUCE_DECLARE_WEAK_REFERENCEABLE (StatusWatch)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusWatch)
    };
} // namespace platform::atspi
