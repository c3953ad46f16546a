#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/menus/GlobalMenu.h"

#if JUCE_LINUX || JUCE_BSD
    #include "platform/bus/GLibLoop.h"

    #include <X11/Xatom.h>
    #include <X11/Xlib.h>
    #include <gio/gio.h>
    #include <libdbusmenu-glib/menuitem.h>
    #include <libdbusmenu-glib/server.h>
    #include <sys/stat.h>

    #include <map>
#endif

namespace platform
{
    //==============================================================================
    bool GlobalMenu::sessionBusIsNamed (const char* busAddress, const char* runtimeDirectory)
    {
        if (busAddress != nullptr && *busAddress != 0)
            return true;

        if (runtimeDirectory == nullptr || *runtimeDirectory != '/')
            return false;

        struct stat info
        {};
        const auto socketPath = juce::String (runtimeDirectory) + "/bus";
        return ::stat (socketPath.toRawUTF8(), &info) == 0 && S_ISSOCK (info.st_mode);
    }

    juce::StringArray GlobalMenu::shortcutFor (const juce::String& keyDescription)
    {
        if (keyDescription.trim().isEmpty())
            return {};

        const auto key = juce::KeyPress::createFromDescription (keyDescription);

        if (! key.isValid())
            return {};

        juce::StringArray names;
        const auto mods = key.getModifiers();

        if (mods.isCtrlDown())
            names.add ("Control");
        if (mods.isAltDown())
            names.add ("Alt");
        if (mods.isShiftDown())
            names.add ("Shift");

        const auto code = key.getKeyCode();

        if (code > ' ' && code < 0x7f)
            names.add (juce::String::charToString (static_cast<juce::juce_wchar> (code)).toLowerCase());
        else
            return {};

        return names;
    }

    //==============================================================================
    int GlobalMenu::MenuUse::opened (int topLevelItem)
    {
        open.insert (topLevelItem);
        return openedDelayMs;
    }

    int GlobalMenu::MenuUse::closed (int topLevelItem)
    {
        open.erase (topLevelItem);
        return closedDelayMs;
    }

    std::optional<bool> GlobalMenu::MenuUse::decide()
    {
        if (open.empty())
        {
            if (! active)
                return {};

            active = false;
            return false;
        }

        if (open.size() == 1)
        {
            if (active)
                return {};

            active = true;
            return true;
        }

        // Several at once: a preload when nothing was in use. In use, it is a move
        // along the bar whose closing has not come yet.
        if (! active)
            open.clear();

        return {};
    }

#if JUCE_LINUX || JUCE_BSD
    //==============================================================================
    namespace
    {
        constexpr auto registrarName = "com.canonical.AppMenu.Registrar";
        constexpr auto registrarPath = "/com/canonical/AppMenu/Registrar";
        constexpr auto menuPath = "/MenuBar";
        constexpr auto valaPanelRegistrarName = "org.valapanel.AppMenu.Registrar";

        // appmenu-registrar takes its name before it exports its object, so a
        // window registered at once is refused; it is asked again this often.
        constexpr int registerRetryMs = 100;
        constexpr int registerAttempts = 30;

        juce::String escapedLabel (const juce::String& text)
        {
            // dbusmenu labels mark mnemonics with underscores.
            return text.replace ("_", "__");
        }

        void setStringProperty (::Window window, const char* name, const juce::String& value)
        {
            auto* system = juce::XWindowSystem::getInstanceWithoutCreating();

            if (system == nullptr || system->getDisplay() == nullptr)
                return;

            juce::XWindowSystemUtilities::ScopedXLock lock;
            auto* display = system->getDisplay();
            const auto atom = XInternAtom (display, name, False);
            const auto* text = value.toRawUTF8();
            XChangeProperty (display, window, atom, XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char*> (text), static_cast<int> (std::strlen (text)));
            XFlush (display);
        }
    } // namespace

    struct GlobalMenu::Session
    {
        explicit Session (GlobalMenu& o)
            : owner (o)
        {
            cancellable = g_cancellable_new();

            // Connected at once, and the registrar looked for at once: where one
            // is there, the window must carry its menus before it is first mapped,
            // since Plasma's applet looks a window's menus up as it becomes active
            // and kwin activates it at its map. A local socket; the look is bounded.
            GError* error = nullptr;
            connection = g_bus_get_sync (G_BUS_TYPE_SESSION, nullptr, &error);

            if (connection == nullptr)
            {
                g_error_free (error);
                return;
            }

            // The shared connection would otherwise end the process when the bus
            // goes away; the clock keeps going with its own bar.
            g_dbus_connection_set_exit_on_close (connection, FALSE);

            if (auto* answer = g_dbus_connection_call_sync (connection,
                                                            "org.freedesktop.DBus",
                                                            "/org/freedesktop/DBus",
                                                            "org.freedesktop.DBus",
                                                            "NameHasOwner",
                                                            g_variant_new ("(s)", registrarName),
                                                            G_VARIANT_TYPE ("(b)"),
                                                            G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                            1000,
                                                            nullptr,
                                                            nullptr))
            {
                gboolean owned = FALSE;
                g_variant_get (answer, "(b)", &owned);
                g_variant_unref (answer);

                if (owned != FALSE)
                {
                    registrarSeenAtStart = true;
                    exportMenus();
                }
            }

            watchId = g_bus_watch_name_on_connection (connection,
                                                      registrarName,
                                                      G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                      &Session::registrarAppeared,
                                                      &Session::registrarVanished,
                                                      this,
                                                      nullptr);
            loop->kick();
        }

        ~Session()
        {
            g_cancellable_cancel (cancellable);

            if (watchId != 0)
                g_bus_unwatch_name (watchId);

            if (server != nullptr)
                g_object_unref (server);

            letGo (root);

            if (connection != nullptr)
                g_object_unref (connection);

            g_object_unref (cancellable);
            loop->kick();
        }

        // What an answer from the bus needs to find its way back, or to see that
        // it is no longer wanted.
        struct Reply
        {
            Session* session;
            int generation;
            guint32 windowId;
        };

        // A call's answer: its value (none where the call failed), and whether
        // the call was cancelled, which this object's end does, and after which
        // it must not be touched.
        struct Answer
        {
            Answer (GObject* source, GAsyncResult* result)
            {
                GError* error = nullptr;
                value = g_dbus_connection_call_finish (G_DBUS_CONNECTION (source), result, &error);

                if (error != nullptr)
                {
                    cancelled = g_error_matches (error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                    g_error_free (error);
                }
            }

            ~Answer()
            {
                if (value != nullptr)
                    g_variant_unref (value);
            }

            GVariant* value = nullptr;
            bool cancelled = false;

            JUCE_DECLARE_NON_COPYABLE (Answer)
        };

        //==============================================================================
        static void registrarAppeared (GDBusConnection*, const gchar*, const gchar* nameOwner, gpointer data)
        {
            auto& self = *static_cast<Session*> (data);
            self.registrarPresent = true;
            self.registrarOwner = nameOwner;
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
                                    &Session::panelKnown,
                                    new Reply { &self, self.registrarGeneration, 0 });
            self.loop->kick();
        }

        static void panelKnown (GObject* source, GAsyncResult* result, gpointer data)
        {
            std::unique_ptr<Reply> reply (static_cast<Reply*> (data));
            const Answer answer (source, result);
            juce::String owner;

            if (answer.cancelled)
                return;

            if (answer.value != nullptr)
            {
                const gchar* name = nullptr;
                g_variant_get (answer.value, "(&s)", &name);
                owner = name;
            }

            auto& self = *reply->session;

            if (reply->generation != self.registrarGeneration || ! self.registrarPresent)
                return;

            self.panelChecked = true;
            self.panelDrawsApplicationMenu = owner.isNotEmpty() && owner == self.registrarOwner;
            self.exportMenus();
            self.registerWindow();
        }

        static void registrarVanished (GDBusConnection*, const gchar*, gpointer data)
        {
            auto& self = *static_cast<Session*> (data);
            self.registrarPresent = false;
            self.registrarSeenAtStart = false;
            self.panelChecked = false;
            ++self.registrarGeneration;
            ++self.generation;
            self.owner.setInUse (false);
        }

        //==============================================================================
        void exportMenus()
        {
            if (server == nullptr)
                server = dbusmenu_server_new (menuPath);

            updateLayout();
        }

        void updateLayout()
        {
            if (server == nullptr)
                return;

            juce::String description;
            auto* newRoot = dbusmenu_menuitem_new();
            std::map<int, Pick> newPicks;
            std::set<int> newTopLevel;

            const auto names = owner.model.getMenuBarNames();
            const auto first = owner.firstMenuIsApplicationMenu && panelDrawsApplicationMenu ? 1 : 0;

            for (int i = first; i < names.size(); ++i)
            {
                auto* top = dbusmenu_menuitem_new();
                dbusmenu_menuitem_property_set (top, DBUSMENU_MENUITEM_PROP_LABEL, escapedLabel (names[i]).toRawUTF8());
                dbusmenu_menuitem_property_set (top, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY, DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
                g_signal_connect (top, DBUSMENU_MENUITEM_SIGNAL_EVENT, G_CALLBACK (&Session::topLevelEvent), this);
                newTopLevel.insert (dbusmenu_menuitem_get_id (top));
                description << "[" << names[i];

                addItems (top, owner.model.getMenuForIndex (i, names[i]), i, newPicks, description);

                description << "]";
                dbusmenu_menuitem_child_append (newRoot, top);
                g_object_unref (top);
            }

            if (description == layoutDescription)
            {
                g_object_unref (newRoot);
                return;
            }

            // Fresh items, with fresh ids, for every new layout: panels have been
            // seen keeping what they knew of an id across a layout change.
            layoutDescription = description;
            picks = std::move (newPicks);
            topLevelItems = std::move (newTopLevel);
            dbusmenu_server_set_root (server, newRoot);

            letGo (root);
            root = newRoot;
            loop->kick();
        }

        // An event the library has queued for an item of a tree let go would
        // otherwise reach this object, perhaps after it has gone.
        void letGo (DbusmenuMenuitem* tree)
        {
            if (tree == nullptr)
                return;

            dbusmenu_menuitem_foreach (
                tree, [] (DbusmenuMenuitem* item, gpointer data) { g_signal_handlers_disconnect_by_data (item, data); }, this);
            g_object_unref (tree);
        }

        struct Pick
        {
            int topLevelIndex;
            int itemID;
        };

        void addItems (DbusmenuMenuitem* parent, const juce::PopupMenu& menu, int topLevelIndex, std::map<int, Pick>& newPicks, juce::String& description)
        {
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& item = it.getItem();
                auto* entry = dbusmenu_menuitem_new();

                if (item.isSeparator)
                {
                    dbusmenu_menuitem_property_set (entry, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
                    description << "-";
                }
                else
                {
                    dbusmenu_menuitem_property_set (entry, DBUSMENU_MENUITEM_PROP_LABEL, escapedLabel (item.text).toRawUTF8());
                    dbusmenu_menuitem_property_set_bool (entry, DBUSMENU_MENUITEM_PROP_ENABLED, item.isEnabled);
                    description << "(" << item.text << ":" << item.itemID << (item.isEnabled ? "" : "!") << (item.isTicked ? "*" : "");

                    if (item.isTicked)
                    {
                        dbusmenu_menuitem_property_set (entry, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE, DBUSMENU_MENUITEM_TOGGLE_CHECK);
                        dbusmenu_menuitem_property_set_int (entry, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE, DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED);
                    }

                    if (const auto keys = shortcutFor (item.shortcutKeyDescription); ! keys.isEmpty())
                    {
                        GVariantBuilder builder;
                        g_variant_builder_init (&builder, G_VARIANT_TYPE ("aas"));
                        g_variant_builder_open (&builder, G_VARIANT_TYPE ("as"));

                        for (const auto& key : keys)
                            g_variant_builder_add (&builder, "s", key.toRawUTF8());

                        g_variant_builder_close (&builder);
                        dbusmenu_menuitem_property_set_variant (entry, DBUSMENU_MENUITEM_PROP_SHORTCUT, g_variant_builder_end (&builder));
                        description << "/" << keys.joinIntoString ("+");
                    }

                    if (item.subMenu != nullptr)
                    {
                        dbusmenu_menuitem_property_set (entry, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY, DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
                        addItems (entry, *item.subMenu, topLevelIndex, newPicks, description);
                    }
                    else if (item.itemID != 0)
                    {
                        newPicks[dbusmenu_menuitem_get_id (entry)] = { topLevelIndex, item.itemID };
                        g_signal_connect (entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK (&Session::itemActivated), this);
                    }

                    description << ")";
                }

                dbusmenu_menuitem_child_append (parent, entry);
                g_object_unref (entry);
            }
        }

        //==============================================================================
        static void itemActivated (DbusmenuMenuitem* item, guint, gpointer data)
        {
            auto& self = *static_cast<Session*> (data);
            const auto found = self.picks.find (dbusmenu_menuitem_get_id (item));

            if (found == self.picks.end())
                return;

            // As the framework's own menus do, through the message queue: the
            // model may change the menus, which the library is reading now.
            const auto pick = found->second;
            juce::MessageManager::callAsync ([menu = juce::WeakReference<GlobalMenu> (&self.owner), pick] {
                if (menu != nullptr)
                    menu->model.menuItemSelected (pick.itemID, pick.topLevelIndex);
            });
        }

        static gboolean topLevelEvent (DbusmenuMenuitem* item, const gchar* name, GVariant*, guint, gpointer data)
        {
            auto& self = *static_cast<Session*> (data);
            const auto id = dbusmenu_menuitem_get_id (item);

            if (self.topLevelItems.count (id) == 0)
                return FALSE;

            const auto event = juce::String (name);

            if (event == DBUSMENU_MENUITEM_EVENT_OPENED)
                self.owner.startTimer (self.owner.menuUse.opened (id));
            else if (event == DBUSMENU_MENUITEM_EVENT_CLOSED)
                self.owner.startTimer (self.owner.menuUse.closed (id));

            return FALSE;
        }

        //==============================================================================
        void registerWindow()
        {
            auto* peer = owner.window.getPeer();

            if (! (registrarPresent || registrarSeenAtStart) || connection == nullptr || peer == nullptr)
                return;

            const auto windowId = static_cast<guint32> ((juce::pointer_sized_uint) peer->getNativeHandle());

            // KDE's applet reads these from the window itself.
            setStringProperty (windowId, "_KDE_NET_WM_APPMENU_SERVICE_NAME", g_dbus_connection_get_unique_name (connection));
            setStringProperty (windowId, "_KDE_NET_WM_APPMENU_OBJECT_PATH", menuPath);

            if (! registrarPresent || ! panelChecked)
                return;

            ++generation;
            attempts = 0;
            sendRegistration (windowId);
        }

        void sendRegistration (guint32 windowId)
        {
            ++attempts;
            // Never started by us: a registrar started for nobody would hide the
            // window's bar with no panel showing the menus.
            g_dbus_connection_call (connection,
                                    registrarName,
                                    registrarPath,
                                    registrarName,
                                    "RegisterWindow",
                                    g_variant_new ("(uo)", windowId, menuPath),
                                    nullptr,
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                    5000,
                                    cancellable,
                                    &Session::registrationReplied,
                                    new Reply { this, generation, windowId });
            loop->kick();
        }

        static void registrationReplied (GObject* source, GAsyncResult* result, gpointer data)
        {
            std::unique_ptr<Reply> reply (static_cast<Reply*> (data));
            const Answer answer (source, result);

            if (answer.cancelled)
                return;

            const auto failed = answer.value == nullptr;

            auto& self = *reply->session;

            if (reply->generation != self.generation || ! self.registrarPresent)
                return;

            if (! failed)
            {
                self.owner.setInUse (true);
                return;
            }

            if (self.attempts >= registerAttempts)
            {
                self.owner.setInUse (false);
                return;
            }

            juce::Timer::callAfterDelay (registerRetryMs,
                                         [menu = juce::WeakReference<GlobalMenu> (&self.owner), generation = reply->generation, windowId = reply->windowId] {
                                             if (menu != nullptr && menu->session != nullptr
                                                 && menu->session->generation == generation && menu->session->registrarPresent)
                                                 menu->session->sendRegistration (windowId);
                                         });
        }

        //==============================================================================
        GlobalMenu& owner;
        juce::SharedResourcePointer<GLibLoop> loop;
        GCancellable* cancellable = nullptr;
        GDBusConnection* connection = nullptr;
        guint watchId = 0;
        DbusmenuServer* server = nullptr;
        DbusmenuMenuitem* root = nullptr;
        juce::String layoutDescription;
        std::map<int, Pick> picks;
        std::set<int> topLevelItems;
        juce::String registrarOwner;
        bool registrarPresent = false;
        bool registrarSeenAtStart = false;
        bool panelChecked = false;
        bool panelDrawsApplicationMenu = false;
        int registrarGeneration = 0;
        int generation = 0;
        int attempts = 0;
    };
#else
    struct GlobalMenu::Session
    {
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
        if (! sessionBusIsNamed (std::getenv ("DBUS_SESSION_BUS_ADDRESS"), std::getenv ("XDG_RUNTIME_DIR")))
            return;

        model.addListener (this);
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

    void GlobalMenu::timerCallback()
    {
        stopTimer();

        if (const auto change = menuUse.decide())
            model.handleMenuBarActivate (*change);
    }

    void GlobalMenu::setInUse (bool shouldBeInUse)
    {
        if (! shouldBeInUse && menuUse.isActive())
        {
            // The panel went with a menu open.
            menuUse = {};
            model.handleMenuBarActivate (false);
        }

        if (inUse == shouldBeInUse)
            return;

        inUse = shouldBeInUse;

        if (inUseChanged != nullptr)
            inUseChanged (inUse);
    }
} // namespace platform
