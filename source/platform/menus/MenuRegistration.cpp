/*
 * Follows the registrar's name on the bus and registers a window's menus with it, trying again
 * after refusals. When the name appears, a second call asks who owns vala-panel's name, and only
 * its answer opens the way to registerWindow(). Calls are asynchronous and carry a Reply with the
 * generation they were sent in; an answer from an older generation is dropped. One counter covers
 * the question about the panel and the other the registrations, and a vanished registrar advances
 * both. The destructor's cancelling tells late answers that this object may be gone.
 */
#include "platform/menus/MenuRegistration.h"

#include <gio/gio.h>

namespace platform
{
    namespace
    {
        constexpr auto registrarName = "com.canonical.AppMenu.Registrar";
        constexpr auto registrarPath = "/com/canonical/AppMenu/Registrar";
        constexpr auto valaPanelRegistrarName = "org.valapanel.AppMenu.Registrar";
    } // namespace

    // What an answer from the bus needs to find its way back, or to see that
    // it is no longer wanted.
    struct MenuRegistration::Reply
    {
        MenuRegistration* registration;
        // Copied from the matching counter when the call is sent. The callback compares it with
        // the counter's present value to see whether the answer still counts.
        int generation;
    };

    //==============================================================================
    MenuRegistration::MenuRegistration (GDBusConnection* c, Listener& l)
        : connection (c),
          listener (l),
          cancellable (g_cancellable_new())
    {
        // GLib also reports the name as vanished when nobody owns it at the start, so one of the
        // two callbacks comes either way and hasLooked() becomes true even without a registrar.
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
        // Calls still under way finish later, with their callbacks seeing a cancelled answer.
        // Those callbacks free their Reply but must not touch the registration it points to.
        g_cancellable_cancel (cancellable);

        if (watchId != 0)
            g_bus_unwatch_name (watchId);

        g_object_unref (cancellable);
        loop->kick();
    }

    //==============================================================================
    void MenuRegistration::registrarAppearedOnBus (GDBusConnection*, const gchar*, const gchar* nameOwner, gpointer data)
    {
        auto& self = *static_cast<MenuRegistration*> (data);
        self.registrarPresent = true;
        self.registrarOwner = nameOwner;
        // A new owner may have a different panel behind it, so registering is barred until the
        // question below is answered.
        self.panelChecked = false;
        ++self.registrarGeneration;

        // vala-panel's applets (Xfce, MATE, Budgie) draw an application menu
        // of their own in front of the window's; their registrar also owns
        // this name. Asked without starting anything.
        g_dbus_connection_call (self.connection,
                                "org.freedesktop.DBus",
                                "/org/freedesktop/DBus",
                                "org.freedesktop.DBus",
                                "GetNameOwner",
                                g_variant_new ("(s)", valaPanelRegistrarName),
                                G_VARIANT_TYPE ("(s)"),
                                G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                5000,
                                self.cancellable,
                                &MenuRegistration::panelKnown,
                                new Reply { &self, self.registrarGeneration });
        self.loop->kick();
    }

    void MenuRegistration::panelKnown (GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<Reply> reply (static_cast<Reply*> (data));
        const SessionBus::CallAnswer answer (source, result);
        juce::String owner;

        // This test comes before the registration pointer is followed, because a cancelled call
        // may be answered after the destructor has finished.
        if (answer.cancelled)
            return;

        if (answer.value != nullptr)
        {
            const gchar* name = nullptr;
            g_variant_get (answer.value, "(&s)", &name);
            owner = name;
        }

        auto& self = *reply->registration;

        // If the registrar appears, vanishes and appears again during one call, the counter goes
        // from 1 to 3, and the answer carrying 1 is dropped in favour of the later question's.
        if (reply->generation != self.registrarGeneration || ! self.registrarPresent)
            return;

        // Set before the listener is told, so that it can call registerWindow() from within
        // registrarAppeared().
        self.panelChecked = true;
        self.looked = true;
        // Both names must belong to the same connection. When the lookup fails, the owner stays
        // empty and the panel counts as drawing no application menu of its own.
        self.listener.registrarAppeared (owner.isNotEmpty() && owner == self.registrarOwner);
    }

    void MenuRegistration::registrarVanishedFromBus (GDBusConnection*, const gchar*, gpointer data)
    {
        auto& self = *static_cast<MenuRegistration*> (data);
        self.registrarPresent = false;
        self.panelChecked = false;
        self.looked = true;
        ++self.registrarGeneration;
        // A registration sent to the departed registrar must not be reported as accepted or
        // refused, nor tried again.
        ++self.generation;
        self.stopTimer();
        self.listener.registrarVanished();
    }

    //==============================================================================
    void MenuRegistration::registerWindow (juce::uint32 windowId, const char* path)
    {
        // Without a registrar whose panel is known, the request is dropped silently: it is not
        // kept for later, and the listener gets no answer. The caller has to ask again after
        // registrarAppeared().
        if (! canRegister())
            return;

        // The path and window are kept because each retry sends them again.
        menuPath = path;
        windowBeingRegistered = windowId;
        // Advanced before sending, so the new call carries the new number and an answer to the
        // earlier registration no longer matches.
        ++generation;
        attemptsMade = 0;
        stopTimer();
        sendRegistration();
    }

    void MenuRegistration::sendRegistration()
    {
        ++attemptsMade;
        g_dbus_connection_call (connection,
                                registrarName,
                                registrarPath,
                                registrarName,
                                "RegisterWindow",
                                g_variant_new ("(uo)", windowBeingRegistered, menuPath.toRawUTF8()),
                                nullptr,
                                G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                5000,
                                cancellable,
                                &MenuRegistration::registrationReplied,
                                new Reply { this, generation });
        loop->kick();
    }

    void MenuRegistration::registrationReplied (GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<Reply> reply (static_cast<Reply*> (data));
        const SessionBus::CallAnswer answer (source, result);

        if (answer.cancelled)
            return;

        const auto failed = answer.value == nullptr;

        auto& self = *reply->registration;

        if (reply->generation != self.generation || ! self.registrarPresent)
            return;

        if (! failed)
        {
            self.listener.registrationAnswered (true);
            return;
        }

        // Attempts are counted as they are sent, the first included. With 30 allowed and 100 ms
        // between them, immediate refusals are reported after 29 waits, about 2.9 seconds.
        if (self.attemptsMade >= attempts)
        {
            self.listener.registrationAnswered (false);
            return;
        }

        // A timer of this object's own, which ends with it: nothing is left
        // pending at a quit.
        self.startTimer (retryMs);
    }

    void MenuRegistration::timerCallback()
    {
        // The framework's timer repeats until stopped, and one refusal should bring one retry. The
        // retry keeps the same generation, so its answer is still accepted.
        stopTimer();

        if (registrarPresent)
            sendRegistration();
    }
} // namespace platform
