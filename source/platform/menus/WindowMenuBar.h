#pragma once

#include "platform/menus/BarlessMenus.h"
#include "platform/menus/GlobalMenu.h"
#include "platform/menus/KeyboardMenuEntry.h"
#include "platform/menus/MenuBarLook.h"
#include "platform/menus/MenuBarSwap.h"
#include "platform/menus/QuitKey.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{
    //==============================================================================
    /** Puts the main menu inside a document window, under its title bar.

        Like the macOS bar, it starts with an application menu of its own ("Hide"
        and "Quit", Ctrl+Q), followed by the installed model's menus (see
        MainMenu). The model sees only its own menu indices and item IDs, and is
        told when any menu of the bar, the application menu included, starts or
        stops tracking.

        Where the desktop has a global menu bar, the same menus are shown there
        instead (GlobalMenu), and the window has no bar of its own while they
        are (MenuBarSwap); the keys then open them in the panel, or under the
        title bar (BarlessMenus). F10 and a tap of Alt are KeyboardMenuEntry's,
        Ctrl+Q is QuitKey's.

        Declare it as a member of the window: it must go before the window's own
        menu bar component does. The window's content, if it has one, is owned by
        the window and resized to fit, as the main window's face is. On macOS it
        does nothing.
    */
    class WindowMenuBar final : public juce::MenuBarModel
    {
    public:
        explicit WindowMenuBar (juce::DocumentWindow& window);
        ~WindowMenuBar() override;

        //==============================================================================
        juce::StringArray getMenuBarNames() override;
        juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
        void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;
        void menuBarActivated (bool isActive) override;

        enum ApplicationItemIDs
        {
            hideItemID = 1,
            quitItemID = 2
        };

        /** Called by MainMenu when the installed model changes. */
        void setInstalledModel (juce::MenuBarModel* newModel);

        /** The shortcut shown beside the bar's item with this title, in any of
            its menus and their submenus ("Quit TALVORIN ": Ctrl+Q); none where
            the item has none or there is no such item. The framework keeps an
            item's shortcut only as its text, so this reads it back with the
            framework's own KeyPress::createFromDescription.
        */
        juce::KeyPress shortcutOf (const juce::String& itemTitle);

        //==============================================================================
        /** Opens the bar's first menu, as F10 or a tap of Alt does: in the
            desktop's panel while that shows the menus and opens one on request,
            under the title bar where it does not (showMenuWithoutBar).
        */
        void showFirstMenu();

        /** Call from the window's modifierKeysChanged(): a tap of Alt opens the menus. */
        void modifierKeysChanged (const juce::ModifierKeys& modifiers) { keyboardEntry.modifierKeysChanged (modifiers); }

        /** Opens one of the bar's menus as a popup under the title bar, for
            keyboard access while the window shows no bar of its own (see
            BarlessMenus).
        */
        void showMenuWithoutBar (int topLevelMenuIndex) { barless.show (topLevelMenuIndex); }

    private:
        void barItemsChanged();
        void adoptBarComponent();
        void forgetMenuWindows();
        void showOwnBar (bool shouldShow);

        struct ModelWatcher final : public juce::MenuBarModel::Listener
        {
            explicit ModelWatcher (WindowMenuBar& o)
                : owner (o)
            {
            }
            void menuBarItemsChanged (juce::MenuBarModel*) override { owner.barItemsChanged(); }
            void menuCommandInvoked (juce::MenuBarModel*, const juce::ApplicationCommandTarget::InvocationInfo&) override {}
            WindowMenuBar& owner;
        };

        juce::DocumentWindow& window;
        MenuBarLook look; // first, so it goes last: the bar and its menus use it
        juce::MenuBarModel* installed = nullptr;
        ModelWatcher watcher { *this };
        KeyboardMenuEntry keyboardEntry { window, [this] { showFirstMenu(); } };
        QuitKey quitKey { window };
        bool ownBarShown = true;
        MenuBarSwap barSwap { window };
        GlobalMenu globalMenu { window, *this, true, [this] (bool inUse) { showOwnBar (! inUse); } };
        BarlessMenus barless { window, *this, look };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowMenuBar)
    };
} // namespace platform
