#pragma once

#include "platform/bus/GLibLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <set>

// libdbusmenu-glib's types, named without its headers.
typedef struct _DbusmenuServer DbusmenuServer;
typedef struct _DbusmenuMenuitem DbusmenuMenuitem;
typedef struct _GVariant GVariant;

namespace platform
{
    //==============================================================================
    /** A menu bar model's whole bar exported on the session bus as a
        com.canonical.dbusmenu object at `path`, as global menu panels read it
        (through libdbusmenu-glib, on the connection GLib shares).

        Each new layout gets fresh items: panels have been seen keeping what
        they knew of an id across a layout change. Picks reach the model's
        menuItemSelected through the message queue; the panels' opened and
        closed events for the top-level menus go to the listener as they come.
    */
    class MenuExport final
    {
    public:
        static constexpr auto path = "/MenuBar";

        struct Listener
        {
            virtual ~Listener() = default;
            virtual void topLevelMenuOpened (int item) = 0;
            virtual void topLevelMenuClosed (int item) = 0;
        };

        MenuExport (juce::MenuBarModel& model, Listener& listener);
        ~MenuExport();

        /** Exports the model's menus as they are now, the first left out where
            asked; nothing changes where the layout is the one exported already.
        */
        void update (bool leaveOutFirstMenu);

        /** A dbusmenu "shortcut" for the text a PopupMenu item shows for its
            key ("ctrl + Q"): the modifiers' names and the key, or none.
        */
        static juce::StringArray shortcutFor (const juce::String& keyDescription);

        /** Asks the panel to open the first exported menu (dbusmenu's
            ItemActivationRequested), as an application does when its user
            presses Alt with a global menu; false where nothing is exported.
        */
        bool askToOpenFirstMenu();

    private:
        struct Pick
        {
            int topLevelIndex;
            int itemID;
        };

        void addItems (DbusmenuMenuitem* parent, const juce::PopupMenu& menu, int topLevelIndex, std::map<int, Pick>& newPicks, juce::String& description);
        void letGo (DbusmenuMenuitem* tree);

        static void itemActivated (DbusmenuMenuitem*, unsigned int, void*);
        static int topLevelEvent (DbusmenuMenuitem*, const char*, GVariant*, unsigned int, void*);

        juce::MenuBarModel& model;
        Listener& listener;
        juce::SharedResourcePointer<GLibLoop> loop;
        DbusmenuServer* server = nullptr;
        DbusmenuMenuitem* root = nullptr;
        juce::String layoutDescription;
        std::map<int, Pick> picks;
        std::set<int> topLevelItems;

        JUCE_DECLARE_WEAK_REFERENCEABLE (MenuExport)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuExport)
    };
} // namespace platform
