#pragma once

#include "platform/accessibility/KeyForwarding.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include <memory>

namespace platform
{
    //==============================================================================
    /** Puts the framework's accessibility tree on the desktop's accessibility
        bus (AT-SPI2), for screen readers such as Orca.

        Everything runs on GLib's default context inside the message loop
        (GLibLoop): no loop or thread of its own, and nothing is waited for. It
        connects only while the session's org.a11y.Status says accessibility is
        on (or AT_SPI_BUS_ADDRESS names the bus), embeds the application with
        the registry once per registry owner, and sends events only while some
        listener has asked the registry for them. With no accessibility bus it
        does nothing but hold a watch on the session bus.

        One per process, made and deleted on the message thread.
    */
    class AccessibilityBridge final
    {
    public:
        AccessibilityBridge();
        ~AccessibilityBridge();

        /** Whether the application is embedded with a registry now. */
        bool isEmbedded() const noexcept;

        /** How many times Socket.Embed was answered, over the bridge's life. */
        int getEmbedCount() const noexcept;

        /** How many event listeners the registry has told of. */
        int getListenerCount() const noexcept;

        /** The bridge's own name on the accessibility bus; empty while off it. */
        juce::String getBusName() const;

        /** Where the menu items' shortcuts come from: the framework's item keeps
            its shortcut but its accessibility handler does not tell of it, so
            the menus that made the items answer for them, by the item's title.
            Readers then hear Quit's Ctrl+Q from the item's key binding.
        */
        void setMenuShortcuts (std::function<juce::KeyPress (const juce::String& itemTitle)> shortcutOf);

        //==============================================================================
        /** A screen reader listens for the keyboard now: the clock's keys are
            to be handed to it before the clock acts on them.
        */
        bool wantsKeys() const noexcept;

        /** Hands a key to the screen readers; decided (consumed) is called once,
            on the message thread, within atspi::KeyForwarding::answerBoundMs.
        */
        void forwardKey (const atspi::DeviceEvent& key, std::function<void (bool consumed)> decided);

        struct Impl;

    private:
        std::unique_ptr<Impl> impl;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccessibilityBridge)
    };
} // namespace platform
