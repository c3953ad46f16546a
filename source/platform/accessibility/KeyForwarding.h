#pragma once

#include "platform/bus/GLibLoop.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace platform::atspi
{
    //==============================================================================
    /** A key as at-spi2-core's DeviceEventController takes it (its DeviceEvent). */
    struct DeviceEvent
    {
        static constexpr juce::uint32 keyPressed = 0, keyReleased = 1; // ATSPI_KEY_PRESSED_EVENT, _RELEASED_EVENT

        juce::uint32 type = keyPressed;
        juce::int32 id = 0; // the keysym
        juce::int32 hwCode = 0; // the hardware code
        juce::int32 modifiers = 0; // X's modifier mask
        juce::int32 timestamp = 0; // the server's milliseconds
        juce::String eventString;
        bool isText = false;
    };

    /** A key's DeviceEvent as GTK's bridge fills it, which is what Orca reads:
        the event string is the text the key types where that text is visible
        (or Control is held), and otherwise the key's name ("KP_Enter",
        "Insert"); is_text is whether that string starts with a printable
        character. Only the low 16 bits of the state are modifiers.
    */
    DeviceEvent deviceEventFor (bool pressed, juce::uint32 keysym, juce::uint32 keycode, juce::uint32 state, juce::uint32 time, const juce::String& text, const juce::String& keysymName);

    //==============================================================================
    /** The keys of the clock's windows handed to the screen readers, as GTK and
        Qt hand theirs: each press and release goes to the registry's
        DeviceEventController.NotifyListenersSync, whose answer says whether a
        reader consumed it (Orca keeps its own commands).

        Only while the registry lists a keystroke listener: GetKeystrokeListeners
        after each Embed, then its KeystrokeListenerRegistered and
        KeystrokeListenerDeregistered (which it also sends for a listener whose
        connection went). Asynchronous like every call of the bridge: a key's
        answer that has not come within answerBoundMs is taken as not consumed,
        and the registry is then taken for hung: later keys are still told to it
        (so a slow reader still hears them) but not waited for, until the
        registry answers a ping.
    */
    class KeyForwarding final
    {
    public:
        /** The longest a key waits for the registry's answer. */
        static constexpr int answerBoundMs = 250;

        explicit KeyForwarding (int boundMs = answerBoundMs)
            : bound (boundMs)
        {
        }

        ~KeyForwarding();

        /** On the accessibility bus: the registry's listener signals are heard. */
        void connected (GDBusConnection* connection);

        /** Embedded with a registry (again): its listeners are read. */
        void embedded();

        /** Leaving the bus: the listeners are forgotten, waiting keys answered. */
        void closing();

        /** A reader listens for keys now. */
        bool wantsKeys() const noexcept { return connection != nullptr && ! listeners.empty(); }

        /** Tells the registry of a key; decided (consumed) is called once, on the
            message thread, now where nobody listens, at the latest after
            answerBoundMs.
        */
        void forward (const DeviceEvent& event, std::function<void (bool consumed)> decided);

        /** The keystroke listeners' registrations the registry told of. */
        int getListenerCount() const noexcept;

        /** The registry did not answer a key in time and has not answered since. */
        bool isRegistryHung() const noexcept { return hung; }

    private:
        void listenersRead (GVariant* reply);
        void answered (GVariant* reply, bool timedOut);
        void pinged (GVariant* reply);

        static void onListenerRegistered (GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, void*);
        static void onListenerDeregistered (GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, void*);
        static bool listenerName (GVariant* parameters, juce::String& name);

        const int bound;
        juce::SharedResourcePointer<GLibLoop> loop;
        GDBusConnection* connection = nullptr;
        unsigned int registeredSubscription = 0, deregisteredSubscription = 0;
        std::map<juce::String, int> listeners;
        bool hung = false, pinging = false;

        JUCE_DECLARE_WEAK_REFERENCEABLE (KeyForwarding)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyForwarding)
    };
} // namespace platform::atspi
