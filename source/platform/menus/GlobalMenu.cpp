/*
 * Moves a window's menus into the desktop's panel and tells the owner when that starts and stops.
 * On Linux and BSD a Session holds the bus connection; when a registrar appears, it exports the
 * menus, sends the layout and registers the window, in that order, and the registrar's answer sets
 * inUse. Menus opened and closed in the panel pass through MenuUse and a timer before the model
 * hears of them. Elsewhere, or with no session bus named, no session is made and
 * openFirstMenuInPanel() returns false.
 */
#include "platform/menus/GlobalMenu.h"

#if JUCE_LINUX || JUCE_BSD
    #include "platform/bus/GLibLoop.h"
    #include "platform/bus/SessionBus.h"
    #include "platform/menus/KdeMenuProperties.h"
    #include "platform/menus/MenuExport.h"
    #include "platform/menus/MenuRegistration.h"

    #include <gio/gio.h>
#endif

namespace platform
{
#if JUCE_LINUX || JUCE_BSD
    //==============================================================================
    // The export, the registration and the window's properties, tied to the
    // window and its model.
    struct GlobalMenu::Session final : public MenuExport::Listener,
                                       public MenuRegistration::Listener
    {
        explicit Session (GlobalMenu& o)
            : owner (o)
        {
            // Start-up waits for the connection and the first look for the
            // registrar, but only a moment (connectWaitMs, startUpWaitMs).
            // Either way the window keeps its own bar, and the menus go to the
            // panel whenever the bus answers.
            const auto start = juce::Time::getMillisecondCounter();

            // Both deadlines count from start: a bus that answers after 20 ms leaves 280 ms for
            // the registrar. A failed connection leaves registration null, which ends the second
            // wait at once.
            if (loop->runUntil ([this] { return bus.hasAnswered(); }, start + connectWaitMs))
                loop->runUntil ([this] { return registration == nullptr || registration->hasLooked(); }, start + startUpWaitMs);
        }

        ~Session() override
        {
            // Members are destroyed in reverse order, so without this reset the bus would go
            // before the registration made on its connection.
            registration = nullptr;
            exported = nullptr;
        }

        void connected (GDBusConnection* connection)
        {
            if (connection != nullptr)
                registration = std::make_unique<MenuRegistration> (connection, *this);
        }

        //==============================================================================
        void exportMenus()
        {
            if (exported == nullptr)
                exported = std::make_unique<MenuExport> (owner.model, *this);

            updateLayout();
        }

        void updateLayout()
        {
            // The application menu is dropped only when the model puts one first and the panel
            // draws its own.
            if (exported != nullptr)
                exported->update (owner.firstMenuIsApplicationMenu && panelDrawsApplicationMenu);
        }

        bool askToOpenFirstMenu() { return exported != nullptr && exported->askToOpenFirstMenu(); }

        void registerWindow()
        {
            auto* peer = owner.window.getPeer();

            // Whatever is missing now is made up later: registrarAppeared() and
            // componentPeerChanged() both come back here.
            if (registration == nullptr || ! registration->isRegistrarPresent() || peer == nullptr)
                return;

            const auto windowId = static_cast<juce::uint32> ((juce::pointer_sized_uint) peer->getNativeHandle());
            KdeMenuProperties::set (windowId, g_dbus_connection_get_unique_name (bus.getConnection()), MenuExport::path);
            registration->registerWindow (windowId, MenuExport::path);
        }

        //==============================================================================
        void registrarAppeared (bool panelDrawsItsOwnApplicationMenu) override
        {
            // Stored first, because exportMenus() reads it for the layout.
            panelDrawsApplicationMenu = panelDrawsItsOwnApplicationMenu;
            exportMenus();
            registerWindow();
        }

        void registrarVanished() override { owner.setInUse (false); }

        void registrationAnswered (bool accepted) override { owner.setInUse (accepted); }

        void topLevelMenuOpened (int item) override
        {
            owner.panelOpenedAMenu();
            owner.startTimer (owner.menuUse.opened (item));
        }
        void topLevelMenuClosed (int item) override { owner.startTimer (owner.menuUse.closed (item)); }

        //==============================================================================
        GlobalMenu& owner;
        juce::SharedResourcePointer<GLibLoop> loop;
        std::unique_ptr<MenuExport> exported;
        std::unique_ptr<MenuRegistration> registration;
        // Declared after registration, so the pointer its callback fills already exists.
        SessionBus bus { [this] (GDBusConnection* connection) { connected (connection); } };
        bool panelDrawsApplicationMenu = false;
    };
#else
    // Never created here; it gives the methods below a complete type to compile against.
    struct GlobalMenu::Session
    {
        bool askToOpenFirstMenu() { return false; }
        void registerWindow() {}
        void updateLayout() {}
    };
#endif

    //==============================================================================
    GlobalMenu::GlobalMenu (juce::Component& w, juce::MenuBarModel& m, bool applicationMenuFirst, std::function<void (bool)> changed)
        : juce::ComponentMovementWatcher (&w),
          window (w),
          model (m),
          firstMenuIsApplicationMenu (applicationMenuFirst),
          inUseChanged (std::move (changed))
    {
#if JUCE_LINUX || JUCE_BSD
        if (! SessionBus::isNamedByEnvironment())
            return;

        model.addListener (this);
        // Session's constructor runs the loop, so inUseChanged can be called before this
        // constructor returns, while session is still null.
        session = std::make_unique<Session> (*this);
#endif
    }

    GlobalMenu::~GlobalMenu()
    {
        if (session != nullptr)
            model.removeListener (this);

        session = nullptr;
    }

    void GlobalMenu::componentPeerChanged()
    {
        if (session != nullptr)
            session->registerWindow();
    }

    void GlobalMenu::menuBarItemsChanged (juce::MenuBarModel*)
    {
        if (session != nullptr)
            session->updateLayout();
    }

    bool GlobalMenu::openFirstMenuInPanel (std::function<void()> otherwise)
    {
        if (! inUse || session == nullptr || ! session->askToOpenFirstMenu())
            return false;

        // A second request replaces the earlier fallback and restarts the wait, so at most one is
        // pending.
        panelAnswerWait.otherwise = std::move (otherwise);
        panelAnswerWait.startTimer (panelAnswerMs);
        return true;
    }

    void GlobalMenu::panelOpenedAMenu()
    {
        panelAnswerWait.stopTimer();
        panelAnswerWait.otherwise = nullptr;
    }

    void GlobalMenu::timerCallback()
    {
        // Timers repeat until stopped, and each wait ends in one decision. An empty result leaves
        // the model untold.
        stopTimer();

        if (const auto change = menuUse.decide())
            model.handleMenuBarActivate (*change);
    }

    void GlobalMenu::setInUse (bool shouldBeInUse)
    {
        // Comes ahead of inUseChanged, so the model hears that the use has ended before the window
        // brings back its own bar.
        if (! shouldBeInUse && menuUse.isActive())
        {
            // The panel went with a menu open.
            menuUse = {};
            model.handleMenuBarActivate (false);
        }

        // Each new native window is registered again, so an acceptance can arrive while already in
        // use; the owner hears only changes.
        if (inUse == shouldBeInUse)
            return;

        inUse = shouldBeInUse;

        if (inUseChanged != nullptr)
            inUseChanged (inUse);
    }
} // namespace platform
