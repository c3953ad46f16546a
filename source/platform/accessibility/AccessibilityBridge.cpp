/*
 * Decides when the application joins and leaves the accessibility bus, by passing each unit's
 * callbacks on to the others. A bus address comes from the environment or from the status watch
 * and goes to the registry link. The link then reports back as it connects, embeds, learns of
 * listeners and closes, and each report is handed to the objects, the key forwarding or the
 * events. Switching off and destruction share one teardown, leave(). The public class only
 * forwards to this inner one.
 */
#include "platform/accessibility/AccessibilityBridge.h"

#include "platform/accessibility/AtSpiEvents.h"
#include "platform/accessibility/AtSpiNodes.h"
#include "platform/accessibility/AtSpiObjects.h"
#include "platform/accessibility/FrameworkEvents.h"
#include "platform/accessibility/RegistryLink.h"
#include "platform/accessibility/StatusWatch.h"
#include "platform/bus/GLibLoop.h"

#include <gio/gio.h>

namespace platform
{
    namespace
    {
        // An unset variable and one set to nothing both give an empty string, so callers can't
        // tell them apart.
        juce::String envOrEmpty (const char* name)
        {
            const auto* value = g_getenv (name);
            return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
        }
    } // namespace

    //==============================================================================
    // The units put together: the status watch decides when the bridge is on
    // the accessibility bus, the registry link takes it there, and the objects
    // and the events speak for the node table while it is.
    struct AccessibilityBridge::Impl final : private atspi::StatusWatch::Listener,
                                             private atspi::RegistryLink::Listener
    {
        Impl()
        {
            // Only the exact value "1" keeps the bridge off; "0" or "true" does not. After this
            // return no sink is installed and no watch exists, yet the public methods still work,
            // answering from a link that was never connected.
            if (envOrEmpty ("NO_AT_BRIDGE") == "1" || ! loop->isRunning())
                return;

            // Both registrations hold a pointer to the events member, so the destructor has to
            // undo them before that member dies; sinkInstalled records that there is something to
            // undo.
            accessibility::setFrameworkEventSink (&events);
            juce::Desktop::getInstance().addFocusChangeListener (&events);
            sinkInstalled = true;

            // AT_SPI_BUS_ADDRESS names the bus outright: no status to follow.
            if (const auto address = envOrEmpty ("AT_SPI_BUS_ADDRESS"); address.isNotEmpty())
            {
                // Without a status watch accessibilitySwitchedOff() is never called on this route,
                // so leave() runs only from the destructor.
                link.connect (address);
                return;
            }

            // The listener base is private, so the conversion must happen here: make_unique has no
            // access to it.
            statusWatch = std::make_unique<atspi::StatusWatch> (static_cast<atspi::StatusWatch::Listener&> (*this));
        }

        ~Impl() override
        {
            // Leave while every member is alive. Members die in reverse order, keys and objects
            // before the link, so a closing() call from the link's own destruction would reach
            // dead objects.
            leave();
            statusWatch = nullptr;

            if (sinkInstalled)
            {
                juce::Desktop::getInstance().removeFocusChangeListener (&events);
                accessibility::setFrameworkEventSink (nullptr);
            }

            loop->kick();
        }

        //==============================================================================
        void accessibilityBusFound (const juce::String& address) override
        {
            // An address reported during a connection attempt is dropped instead of starting a
            // second one.
            if (! link.isConnecting())
                link.connect (address);
        }

        void accessibilitySwitchedOff() override { leave(); }

        // May run on a link that never connected, as it does after an early return from the
        // constructor. The sink and the watch stay in place, so a later accessibilityBusFound()
        // can connect again.
        void leave()
        {
            link.leave();
            nodes.clear();
            events.clear();
        }

        void connected (GDBusConnection* connection) override
        {
            // The name comes first, so that references handed out once the objects are exported
            // already carry it.
            nodes.setBusName (link.getUniqueName());
            objects.exportOn (connection);
            keys.connected (connection);
        }

        void closing (GDBusConnection* connection) override
        {
            // Undoes connected() in the opposite order.
            keys.closing();
            objects.withdrawFrom (connection);
        }

        void embedded (const juce::String& desktopName, const juce::String& desktopPath) override
        {
            objects.setParent (desktopName, desktopPath);
            keys.embedded();
        }

        void listenersKnown() override { events.announce(); }

        //==============================================================================
        juce::SharedResourcePointer<GLibLoop> loop;
        // The order matters: objects and events are built from nodes and link, so these come first
        // and are destroyed later. The link gets *this before the members below it exist, so it
        // must not call back from its constructor.
        atspi::AtSpiNodes nodes;
        atspi::RegistryLink link { *this };
        atspi::AtSpiObjects objects { nodes };
        atspi::AtSpiEvents events { nodes, link };
        atspi::KeyForwarding keys;
        std::unique_ptr<atspi::StatusWatch> statusWatch;
        bool sinkInstalled = false;
    };

    //==============================================================================
    AccessibilityBridge::AccessibilityBridge()
        : impl (std::make_unique<Impl>())
    {
    }

    // Defaulted here because deleting the unique_ptr's target needs the complete Impl, which the
    // header only declares.
    AccessibilityBridge::~AccessibilityBridge() = default;

    bool AccessibilityBridge::isEmbedded() const noexcept
    {
        return impl->link.isEmbedded();
    }

    int AccessibilityBridge::getEmbedCount() const noexcept
    {
        return impl->link.getEmbedCount();
    }

    int AccessibilityBridge::getListenerCount() const noexcept
    {
        return (int) impl->link.getListeners().size();
    }

    juce::String AccessibilityBridge::getBusName() const
    {
        return impl->link.getUniqueName();
    }

    void AccessibilityBridge::setMenuShortcuts (std::function<juce::KeyPress (const juce::String&)> shortcutOf)
    {
        impl->objects.setMenuShortcuts (std::move (shortcutOf));
    }

    bool AccessibilityBridge::wantsKeys() const noexcept
    {
        return impl->keys.wantsKeys();
    }

    void AccessibilityBridge::forwardKey (const atspi::DeviceEvent& key, std::function<void (bool)> decided)
    {
        // wantsKeys() is not checked on the way, so a key given while nobody listens is still
        // passed on.
        impl->keys.forward (key, std::move (decided));
    }
} // namespace platform
