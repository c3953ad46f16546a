/*
 * Builds a tree of dbusmenu items from the menu bar model and puts it on the bus, replacing the
 * tree as a whole when the layout has changed. Each update writes a text description beside the
 * tree, and comparing that text with the last one decides whether the new tree is published or
 * dropped. Item ids link the two directions: update() records which ids stand for picks and
 * top-level menus, and the signal handlers look incoming ids up there. Handlers carry a plain
 * pointer to this object, so a tree is disconnected before it is released.
 */
#include "platform/menus/MenuExport.h"

#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

namespace platform
{
    namespace
    {
        juce::String escapedLabel (const juce::String& text)
        {
            // dbusmenu labels mark mnemonics with underscores.
            return text.replace ("_", "__");
        }
    } // namespace

    //==============================================================================
    MenuExport::MenuExport (juce::MenuBarModel& m, Listener& l)
        : model (m),
          listener (l)
    {
    }

    MenuExport::~MenuExport()
    {
        if (server != nullptr)
            g_object_unref (server);

        // The items may outlive this object if the library still holds them, so their handlers,
        // which point here, are cut off first.
        letGo (root);
        loop->kick();
    }

    void MenuExport::update (bool leaveOutFirstMenu)
    {
        // The server is made at the first update and kept, so later updates only swap its root.
        if (server == nullptr)
            server = dbusmenu_server_new (path);

        // Serves as the layout's fingerprint, for example "[File(Open:1/Control+o)-(Quit:2!)]",
        // where "!" marks a disabled item and "*" a ticked one. Whatever is exported must also be
        // written here, or a change in it alone would never reach the panel.
        juce::String description;
        auto* newRoot = dbusmenu_menuitem_new();
        std::map<int, Pick> newPicks;
        std::set<int> newTopLevel;

        const auto names = model.getMenuBarNames();

        // Leaving the first menu out starts the loop at 1 without renumbering the rest, so i
        // remains the index the model expects back in menuItemSelected.
        for (int i = leaveOutFirstMenu ? 1 : 0; i < names.size(); ++i)
        {
            auto* top = dbusmenu_menuitem_new();
            dbusmenu_menuitem_property_set (top, DBUSMENU_MENUITEM_PROP_LABEL, escapedLabel (names[i]).toRawUTF8());
            dbusmenu_menuitem_property_set (top, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY, DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
            g_signal_connect (top, DBUSMENU_MENUITEM_SIGNAL_EVENT, G_CALLBACK (&MenuExport::topLevelEvent), this);
            newTopLevel.insert (dbusmenu_menuitem_get_id (top));
            description << "[" << names[i];

            addItems (top, model.getMenuForIndex (i, names[i]), i, newPicks, description);

            description << "]";
            dbusmenu_menuitem_child_append (newRoot, top);
            // The parent took a reference of its own when the item was appended, so this gives up
            // the creator's.
            g_object_unref (top);
        }

        // The new items have new ids even when the text is equal. The recorded picks and top-level
        // ids must therefore stay as they are, since they match the tree still exported.
        if (description == layoutDescription)
        {
            g_object_unref (newRoot);
            return;
        }

        layoutDescription = description;
        picks = std::move (newPicks);
        topLevelItems = std::move (newTopLevel);
        // The server takes its own reference and the one from creation passes to root. The old
        // tree is let go only after the server has its replacement.
        dbusmenu_server_set_root (server, newRoot);

        letGo (root);
        root = newRoot;
        loop->kick();
    }

    // An event the library has queued for an item of a tree let go would
    // otherwise reach this object, perhaps after it has gone.
    void MenuExport::letGo (DbusmenuMenuitem* tree)
    {
        if (tree == nullptr)
            return;

        // Visits the tree's root and all its descendants, removing the handlers whose data is this
        // object, whichever signal they were connected to.
        dbusmenu_menuitem_foreach (
            tree, [] (DbusmenuMenuitem* item, gpointer data) { g_signal_handlers_disconnect_by_data (item, data); }, this);
        g_object_unref (tree);
    }

    // Recurses into submenus with topLevelIndex unchanged: a pick at any depth is reported to the
    // model under the bar menu it descends from.
    void MenuExport::addItems (DbusmenuMenuitem* parent, const juce::PopupMenu& menu, int topLevelIndex, std::map<int, Pick>& newPicks, juce::String& description)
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

                // An unticked item gets no toggle properties at all. None need resetting later,
                // because a changed tick changes the description and brings fresh items.
                if (item.isTicked)
                {
                    dbusmenu_menuitem_property_set (entry, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE, DBUSMENU_MENUITEM_TOGGLE_CHECK);
                    dbusmenu_menuitem_property_set_int (entry, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE, DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED);
                }

                if (const auto keys = shortcutFor (item.shortcutKeyDescription); ! keys.isEmpty())
                {
                    // The property is a list of key combinations, each a list of names. One
                    // combination is written, so ctrl + Q becomes [["Control", "q"]].
                    GVariantBuilder builder;
                    g_variant_builder_init (&builder, G_VARIANT_TYPE ("aas"));
                    g_variant_builder_open (&builder, G_VARIANT_TYPE ("as"));

                    for (const auto& key : keys)
                        g_variant_builder_add (&builder, "s", key.toRawUTF8());

                    g_variant_builder_close (&builder);
                    dbusmenu_menuitem_property_set_variant (entry, DBUSMENU_MENUITEM_PROP_SHORTCUT, g_variant_builder_end (&builder));
                    description << "/" << keys.joinIntoString ("+");
                }

                // A submenu's own entry is not recorded as a pick, even if it has an item ID. An
                // entry with ID 0 and no submenu isn't either, as 0 means "nothing chosen" to the
                // framework's menus.
                if (item.subMenu != nullptr)
                {
                    dbusmenu_menuitem_property_set (entry, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY, DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
                    addItems (entry, *item.subMenu, topLevelIndex, newPicks, description);
                }
                else if (item.itemID != 0)
                {
                    newPicks[dbusmenu_menuitem_get_id (entry)] = { topLevelIndex, item.itemID };
                    g_signal_connect (entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK (&MenuExport::itemActivated), this);
                }

                description << ")";
            }

            dbusmenu_menuitem_child_append (parent, entry);
            g_object_unref (entry);
        }
    }

    //==============================================================================
    void MenuExport::itemActivated (DbusmenuMenuitem* item, guint, gpointer data)
    {
        auto& self = *static_cast<MenuExport*> (data);
        // An id from a replaced tree is no longer in the map and is ignored, rather than being
        // taken for an item of the present layout.
        const auto found = self.picks.find (dbusmenu_menuitem_get_id (item));

        if (found == self.picks.end())
            return;

        // As the framework's own menus do, through the message queue: the
        // model may change the menus, which the library is reading now.
        const auto pick = found->second;
        // The pick is copied into the message because an update may replace the map before it
        // runs. The weak reference covers this object being deleted in the meantime.
        juce::MessageManager::callAsync ([exported = juce::WeakReference<MenuExport> (&self), pick] {
            if (exported != nullptr)
                exported->model.menuItemSelected (pick.itemID, pick.topLevelIndex);
        });
    }

    // Unlike picks, these events reach the listener directly, within the library's signal. FALSE
    // tells the library that the event has not been consumed here.
    gboolean MenuExport::topLevelEvent (DbusmenuMenuitem* item, const gchar* name, GVariant*, guint, gpointer data)
    {
        auto& self = *static_cast<MenuExport*> (data);
        const auto id = dbusmenu_menuitem_get_id (item);

        if (self.topLevelItems.count (id) == 0)
            return FALSE;

        const auto event = juce::String (name);

        if (event == DBUSMENU_MENUITEM_EVENT_OPENED)
            self.listener.topLevelMenuOpened (id);
        else if (event == DBUSMENU_MENUITEM_EVENT_CLOSED)
            self.listener.topLevelMenuClosed (id);

        return FALSE;
    }

    bool MenuExport::askToOpenFirstMenu()
    {
        if (server == nullptr || root == nullptr)
            return false;

        // The first child is the first exported menu, which is the model's second when the first
        // was left out.
        auto* children = dbusmenu_menuitem_get_children (root);

        if (children == nullptr)
            return false;

        // The server sends the request for an item shown to the user; no
        // timestamp of the key press reaches here, and 0 means "now".
        dbusmenu_menuitem_show_to_user (DBUSMENU_MENUITEM (children->data), 0);
        loop->kick();
        return true;
    }

    //==============================================================================
    juce::StringArray MenuExport::shortcutFor (const juce::String& keyDescription)
    {
        // Blank text means the item shows no key, so there is nothing to parse.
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

        // Only printable ASCII other than the space is passed on, in lower case: "ctrl + Q" gives
        // "Control", "q". For other keys, such as F10 or return, the whole list is dropped, since
        // modifiers alone would name a shortcut that does not exist.
        if (code > ' ' && code < 0x7f)
            names.add (juce::String::charToString (static_cast<juce::juce_wchar> (code)).toLowerCase());
        else
            return {};

        return names;
    }
} // namespace platform
