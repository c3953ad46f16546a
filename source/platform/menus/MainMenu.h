#pragma once

#include "platform/menus/GlobalMenu.h"
#include "platform/menus/KeyboardMenuEntry.h"
#include "platform/menus/MenuBarLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{
    //==============================================================================
    /** The application's main menu bar.

        On macOS this is the global bar at the top of the screen. Elsewhere there is
        no such thing, so each main window shows the installed model in a bar of its
        own (see WindowMenuBar).
    */
    struct MainMenu
    {
        /** Installs a model, or removes it with nullptr. The caller keeps ownership
            and must remove the model before deleting it.
        */
        static void setModel (juce::MenuBarModel* model);

        static juce::MenuBarModel* getModel() noexcept;
    };

    //==============================================================================
    /** Puts the main menu inside a document window, under its title bar.

        Like the macOS bar, it starts with an application menu of its own ("Hide"
        and "Quit", Ctrl+Q), followed by the installed model's menus. The model sees
        only its own menu indices and item IDs, and is told when any menu of the
        bar, the application menu included, starts or stops tracking.

        Where the desktop has a global menu bar, the same menus are shown there
        instead (see GlobalMenu), and the window has no bar of its own while they
        are: the face keeps its size and the window its centre as the bar goes
        and comes back.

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

        static juce::KeyPress quitKey();

        /** Called by MainMenu when the installed model changes. */
        void setInstalledModel (juce::MenuBarModel* newModel);

        /** Opens the bar's first menu, as F10 or a tap of Alt does: in the
            desktop's panel while that shows the menus and opens one on request,
            under the title bar where it does not (showMenuWithoutBar).
        */
        void showFirstMenu();

        /** Call from the window's modifierKeysChanged(): a tap of Alt opens the menus. */
        void modifierKeysChanged (const juce::ModifierKeys& modifiers) { keyboardEntry.modifierKeysChanged (modifiers); }

        /** False while the desktop's global bar shows the menus. */
        bool isOwnBarShown() const noexcept { return ownBarShown; }

        /** Opens one of the bar's menus as a popup under the title bar, for
            keyboard access while the window shows no bar of its own (the desktop
            may offer no key that opens its panel's menus), headed by the menu's
            title, since every menu opens at that place. Tracked like the bar's
            own menus: the model hears the activation and the pick.
        */
        void showMenuWithoutBar (int topLevelMenuIndex);

    private:
        void barItemsChanged();
        void adoptBarComponent();
        void forgetMenuWindows();
        void showOwnBar (bool shouldShow);
        void layOutAround (juce::Component& face, juce::Rectangle<int> faceSize, juce::Point<int> centre);
        void keepLayoutAfterSwap();

        // A window manager still busy with an earlier request when the bar goes
        // or comes back can report the window's old size after the new one; the
        // framework takes that, and the face fits the window to itself around it.
        // For a moment after each change the layout is put back, but not over a
        // size the window asked for itself (the user's drag of the grip).
        struct SwapWatcher final : public juce::ComponentListener
        {
            explicit SwapWatcher (WindowMenuBar& o)
                : owner (o)
            {
            }
            void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
            {
                if (wasResized)
                    owner.keepLayoutAfterSwap();
            }
            WindowMenuBar& owner;
        };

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

        struct QuitKeyListener final : public juce::KeyListener
        {
            bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
        };

        // An open menu hands the Left and Right keys it has no use for to the
        // component it is attached to; with no bar on screen, this one moves
        // them along the menus, as the bar would.
        struct BarlessKeys final : public juce::Component
        {
            explicit BarlessKeys (WindowMenuBar& o)
                : owner (o)
            {
            }
            bool keyPressed (const juce::KeyPress& key) override;
            WindowMenuBar& owner;
        };

        juce::DocumentWindow& window;
        MenuBarLook look; // first, so it goes last: the bar and its menus use it
        juce::MenuBarModel* installed = nullptr;
        ModelWatcher watcher { *this };
        QuitKeyListener quitKeyListener;
        KeyboardMenuEntry keyboardEntry { window, [this] { showFirstMenu(); } };
        bool ownBarShown = true;
        SwapWatcher swapWatcher { *this };
        juce::Rectangle<int> faceAfterSwap;
        juce::Point<int> centreAfterSwap;
        juce::uint32 swapSettlesAt = 0;
        bool layingOut = false;
        GlobalMenu globalMenu { window, *this, true, [this] (bool inUse) { showOwnBar (! inUse); } };
        BarlessKeys barlessKeys { *this };
        int barlessMenuIndex = -1; // the menu open without a bar, or none
        int barlessMenusShown = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowMenuBar)
    };
} // namespace platform
