/*
 * Follows the registrar's name on the bus and registers a window's menu path with its owner. An
 * appearance leads through a second question, answered in panelKnown(), to the listener, which may
 * then call registerWindow(); sendRegistration(), registrationReplied() and the timer then go
 * round until the call is accepted or the attempts run out. Replies can arrive after the state
 * they were asked in has changed, so registrarGeneration and generation number the questions, and
 * a reply with an old number is dropped.
 */
#include "platform/menus/MenuRegistration.h"

#include "platform/bus/BusCall.h"

#include <gio/gio.h>

namespace platform
{
    namespace
    {
        constexpr auto registrarName = "com.canonical.AppMenu.Registrar";
        constexpr auto registrarPath = "/com/canonical/AppMenu/Registrar";
        constexpr auto valaPanelRegistrarName = "org.valapanel.AppMenu.Registrar";
    } // namespace

    //==============================================================================
    MenuRegistration::MenuRegistration (GDBusConnection* c, Listener& l)
        : connection (c),
          listener (l),
          cancellable (g_cancellable_new())
    {
        // The watch holds a bare pointer to this object, so the destructor has to end it.
        watchId = g_bus_watch_name_on_connection (connection,
                                                  registrarName,
                                                  G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                  &MenuRegistration::registrarAppearedOnBus,
                                                  &MenuRegistration::registrarVanishedFromBus,
                                                  this,
                                                  nullptr);
        loop->kick();
    }

    MenuRegistration::~MenuRegistration()
    {
        stopTimer();
        bus::cancelAndRelease (cancellable);

        if (watchId != 0)
            g_bus_unwatch_name (watchId);

        loop->kick();
    }

    //==============================================================================
    void MenuRegistration::registrarAppearedOnBus (GDBusConnection*, const gchar*, const gchar* nameOwner, gpointer data)
    {
        auto& self = *static_cast<MenuRegistration*> (data);
        self.registrarPresent = true;
        self.registrarOwner = nameOwner;
        self.panelChecked = false;
        const auto asked = ++self.registrarGeneration;

        // vala-panel's applets (Xfce, MATE, Budgie) draw an application menu
        // of their own in front of the window's; their registrar also owns
        // this name. Asked without starting anything.
        bus::call (self.connection,
                   "org.freedesktop.DBus",
                   "/org/freedesktop/DBus",
                   "org.freedesktop.DBus",
                   "GetNameOwner",
                   g_variant_new ("(s)", valaPanelRegistrarName),
                   "(s)",
                   self.cancellable,
                   bus::answerTo (self, [asked] (MenuRegistration& owner, GVariant* reply) { owner.panelKnown (reply, asked); }),
                   callTimeoutMs);
    }

    void MenuRegistration::panelKnown (GVariant* reply, int forRegistrarGeneration)
    {
        // An answer about a registrar that has gone since, or been replaced.
        if (forRegistrarGeneration != registrarGeneration || ! registrarPresent)
            return;

        juce::String owner;

        if (reply != nullptr)
        {
            const gchar* name = nullptr;
            g_variant_get (reply, "(&s)", &name);
            owner = name;
        }

        // Set before the listener is called, so that it can call registerWindow() from within
        // registrarAppeared().
        panelChecked = true;
        looked = true;
        // Both are unique bus names: with the registrar at :1.42, an answer of :1.42 means one
        // connection holds both names and gives true, while :1.57, or no reply, gives false.
        listener.registrarAppeared (owner.isNotEmpty() && owner == registrarOwner);
    }

    void MenuRegistration::registrarVanishedFromBus (GDBusConnection*, const gchar*, gpointer data)
    {
        auto& self = *static_cast<MenuRegistration*> (data);
        self.registrarPresent = false;
        self.panelChecked = false;
        self.looked = true;
        // Both counters move on, so replies still under way for the panel or a registration are
        // ignored. The window is not registered again by itself when the name returns; the
        // listener has to call registerWindow().
        ++self.registrarGeneration;
        ++self.generation;
        self.stopTimer();
        self.listener.registrarVanished();
    }

    //==============================================================================
    void MenuRegistration::registerWindow (juce::uint32 windowId, const char* path)
    {
        if (! canRegister())
            return;

        menuPath = path;
        windowBeingRegistered = windowId;
        // Makes replies to an earlier registration stale; retries keep the number, so their
        // replies still count.
        ++generation;
        attemptsMade = 0;
        stopTimer();
        sendRegistration();
    }

    void MenuRegistration::sendRegistration()
    {
        ++attemptsMade;
        const auto asked = generation;
        bus::call (connection,
                   registrarName,
                   registrarPath,
                   registrarName,
                   "RegisterWindow",
                   g_variant_new ("(uo)", windowBeingRegistered, menuPath.toRawUTF8()),
                   nullptr,
                   cancellable,
                   bus::answerTo (*this, [asked] (MenuRegistration& owner, GVariant* reply) { owner.registrationReplied (reply, asked); }),
                   callTimeoutMs);
    }

    void MenuRegistration::registrationReplied (GVariant* reply, int forGeneration)
    {
        // An answer for a registration given up since (a new window, or the
        // registrar gone).
        if (forGeneration != generation || ! registrarPresent)
            return;

        if (reply != nullptr)
        {
            listener.registrationAnswered (true);
            return;
        }

        // The attempt was counted before it was sent, so the 30th failure is the last. With
        // immediate refusals that is 29 waits of 100 ms, about 2.9 s; calls that time out add up
        // to 5 s each.
        if (attemptsMade >= attempts)
        {
            listener.registrationAnswered (false);
            return;
        }

        // A timer of this object's own, which ends with it: nothing is left
        // pending at a quit.
        startTimer (retryMs);
    }

    void MenuRegistration::timerCallback()
    {
        // A juce::Timer repeats until stopped; stopping it here gives one retry per failed reply
        // instead of further calls while one is pending.
        stopTimer();

        if (registrarPresent)
            sendRegistration();
    }
} // namespace platform
