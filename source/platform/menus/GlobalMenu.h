#pragma once

#include "platform/menus/MenuUse.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

namespace platform
{
    //==============================================================================
    /** Shows a window's menu bar model in the desktop's global menu bar, where the
        session has one.

        Such bars (KDE Plasma's Global Menu, the Xfce and MATE appmenu applets)
        find a window's menus through the com.canonical.AppMenu.Registrar service
        and KDE's window properties, and read them from a com.canonical.dbusmenu
        object. This exports the model's whole bar as that object (MenuExport),
        registers the window with the registrar (MenuRegistration) and sets the
        properties (KdeMenuProperties), again on every new native window. It is in use only while a registrar owns its name and has
        taken the window: then `inUseChanged (true)` is called, and the window
        should show no bar of its own; `inUseChanged (false)` when the registrar
        goes or refuses. Without a session bus, or on a bus without a registrar,
        nothing is exported and nothing is started.

        Picks reach the model's menuItemSelected through the message queue;
        opening and leaving the panel's menus reach its handleMenuBarActivate,
        once per use (see MenuUse). On macOS it does nothing: the framework's own
        main menu is the global bar there.
    */
    class GlobalMenu final : private juce::ComponentMovementWatcher,
                             private juce::MenuBarModel::Listener,
                             private juce::Timer
    {
    public:
        /** firstMenuIsApplicationMenu: the model's first menu is the application's
            own (its name, Hide, Quit). Panels that draw an application menu of
            their own in front of the window's (vala-panel's applets) get the
            model without it, so that one such menu is shown.
        */
        GlobalMenu (juce::Component& window, juce::MenuBarModel& model, bool firstMenuIsApplicationMenu, std::function<void (bool inUse)> inUseChanged);
        ~GlobalMenu() override;

        /** While in use, asks the panel to open its first menu of the window's
            (dbusmenu's ItemActivationRequested); where the panel does not open
            one within panelAnswerMs (no `opened` event), calls `otherwise`.
            Not every panel acts on the request. False, with nothing done, when
            not in use.
        */
        bool openFirstMenuInPanel (std::function<void()> otherwise);

        static constexpr int panelAnswerMs = 300;

        /** How long the window's making waits for the session bus to connect:
            a local bus connects in a few milliseconds, so one that has not by
            then is slow or silent, and is not waited for further.
        */
        static constexpr int connectWaitMs = 50;

        /** How long it waits in all, the connection included, for the first
            look for a registrar: where one is there and answers at once, the
            window carries its menus before it is first mapped (Plasma's applet
            looks a window's menus up as kwin activates it at its map).
        */
        static constexpr int startUpWaitMs = 300;

    private:
        //==============================================================================
        using juce::ComponentMovementWatcher::componentMovedOrResized;
        using juce::ComponentMovementWatcher::componentVisibilityChanged;

        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override;
        void componentVisibilityChanged() override {}

        void menuBarItemsChanged (juce::MenuBarModel*) override;
        void menuCommandInvoked (juce::MenuBarModel*, const juce::ApplicationCommandTarget::InvocationInfo&) override {}

        void timerCallback() override;

        void setInUse (bool);
        void panelOpenedAMenu();

        // What is done when the panel was asked to open a menu and did not.
        struct PanelAnswerWait final : public juce::Timer
        {
            void timerCallback() override
            {
                stopTimer();

                if (auto call = std::exchange (otherwise, nullptr))
                    call();
            }

            std::function<void()> otherwise;
        };

        juce::Component& window;
        juce::MenuBarModel& model;
        const bool firstMenuIsApplicationMenu;
        std::function<void (bool)> inUseChanged;
        bool inUse = false;
        MenuUse menuUse;
        PanelAnswerWait panelAnswerWait;

        // Everything that speaks GLib, kept out of this header.
        struct Session;
        std::unique_ptr<Session> session;

        JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalMenu)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalMenu)
    };
} // namespace platform
