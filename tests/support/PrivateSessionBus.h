#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace test
{
    //==============================================================================
    /** A session bus of this test's own: Debian's dbus-daemon with its session
        configuration (so that the services installed on the machine, the real
        registrar among them, could be started by activation), on a socket in a
        temporary folder, with DBUS_SESSION_BUS_ADDRESS pointing at it; it
        takes connections once the object is made. Ended with the object. Set up before anything in the process connects to the
        session bus: GLib keeps its first one for the process's life.
    */
    class PrivateSessionBus final
    {
    public:
        PrivateSessionBus();
        ~PrivateSessionBus();

        bool isRunning() const noexcept { return pid > 0; }
        juce::String getAddress() const { return address; }

    private:
        juce::TemporaryFile folder;
        juce::String address;
        int pid = -1;

        JUCE_DECLARE_NON_COPYABLE (PrivateSessionBus)
    };

    //==============================================================================
    /** A stand-in for com.canonical.AppMenu.Registrar on a bus, served on GLib's
        default context (which the code under test runs inside the message loop),
        and a reader of the menus registered with it.

        It can own the registrar's name before its object exists, as the real
        registrar does for a moment; calls made then fail with UnknownMethod.
    */
    class FakeRegistrar final
    {
    public:
        explicit FakeRegistrar (const juce::String& busAddress);
        ~FakeRegistrar();

        /** Takes the registrar's name; withValaPanelName also takes the name
            vala-panel's registrar owns beside it.
        */
        void ownName (bool withValaPanelName = false);
        void releaseName();
        void exportObject();

        struct Registration
        {
            juce::uint32 windowId;
            juce::String sender;
            juce::String path;
        };

        std::vector<Registration> registrations;

        /** Whether any connection owns the name on this bus now. */
        bool nameHasOwner (const juce::String& name);

        //==============================================================================
        /** One item of a menu's layout as the dbusmenu object gives it. */
        struct Item
        {
            int id = 0;
            juce::String label, type;
            juce::StringArray shortcut;
            bool enabled = true;
            bool toggled = false;
            std::vector<Item> children;
        };

        /** The whole layout of the last registered menu, read over the bus while
            the message loop runs; empty id 0 and no children when it cannot be read.
        */
        Item readLayout();

        /** Sends a dbusmenu event ("clicked", "opened", "closed") for an item. */
        bool sendEvent (int itemId, const char* eventName);

        /** The items the application asked the panel to open
            (ItemActivationRequested), in order.
        */
        std::vector<int> activationRequests;

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;

        JUCE_DECLARE_NON_COPYABLE (FakeRegistrar)
    };
} // namespace test
