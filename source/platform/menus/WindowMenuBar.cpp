#include "platform/menus/WindowMenuBar.h"

#include "platform/menus/MainMenu.h"
#include "platform/process/ApplicationHiding.h"

namespace platform
{
    namespace
    {
        juce::String applicationName()
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                return app->getApplicationName();

            return {};
        }
    } // namespace

    //==============================================================================
    WindowMenuBar::WindowMenuBar (juce::DocumentWindow& w)
        : window (w)
    {
#if ! JUCE_MAC
        look.onMenuWindow = [this] (juce::Component& menuWindow) { keyboardEntry.hearKeysOf (menuWindow); };
        MainMenu::addWindowBar (*this);
        window.setMenuBar (this);
        adoptBarComponent();
#endif
    }

    WindowMenuBar::~WindowMenuBar()
    {
#if ! JUCE_MAC
        forgetMenuWindows();
        barSwap.stopWatching();
        window.setMenuBar (nullptr);
        setInstalledModel (nullptr);
        MainMenu::removeWindowBar (*this);
#endif
    }

    void WindowMenuBar::setInstalledModel (juce::MenuBarModel* newModel)
    {
        if (installed == newModel)
            return;

        if (installed != nullptr)
            installed->removeListener (&watcher);

        installed = newModel;

        if (installed != nullptr)
            installed->addListener (&watcher);

        barItemsChanged();
    }

    void WindowMenuBar::barItemsChanged()
    {
        // The window's own bar is told at once: the usual notice comes through the
        // message queue, and a window shown meanwhile would paint a bar with the
        // application menu alone, then wait while idle for something to repaint it.
        if (auto* bar = dynamic_cast<juce::MenuBarComponent*> (window.getMenuBarComponent()))
            bar->menuBarItemsChanged (this);

        menuItemsChanged();
    }

    void WindowMenuBar::adoptBarComponent()
    {
        // The bar hands its look on to the menus it opens.
        if (auto* bar = window.getMenuBarComponent())
            bar->setLookAndFeel (&look);
    }

    void WindowMenuBar::forgetMenuWindows()
    {
        // A menu left open closes, and its window is deleted later, by the
        // framework: by then neither the look nor the keyboard entry is there.
        juce::PopupMenu::dismissAllActiveMenus();
        auto& desktop = juce::Desktop::getInstance();

        for (int i = desktop.getNumComponents(); --i >= 0;)
        {
            if (auto* c = desktop.getComponent (i); c != nullptr && &c->getLookAndFeel() == &look)
            {
                keyboardEntry.stopHearingKeysOf (*c);
                c->setLookAndFeel (nullptr);
            }
        }
    }

    void WindowMenuBar::showFirstMenu()
    {
        // While the desktop's panel shows the menus, the keys still reach them:
        // the panel is asked to open its first menu, and where it does not
        // (not every panel acts on the request) they open under the title bar.
        if (! ownBarShown)
        {
            if (! globalMenu.openFirstMenuInPanel ([this] { showMenuWithoutBar (0); }))
                showMenuWithoutBar (0);
        }
        else if (auto* bar = dynamic_cast<juce::MenuBarComponent*> (window.getMenuBarComponent()))
            bar->showMenu (0);
    }

    void WindowMenuBar::showOwnBar (bool shouldShow)
    {
        if (ownBarShown == shouldShow)
            return;

        ownBarShown = shouldShow;
        barSwap.swap (shouldShow ? this : nullptr, [this, shouldShow] {
            if (shouldShow)
            {
                adoptBarComponent();
                barItemsChanged();
            }
        });
    }

    //==============================================================================
    juce::StringArray WindowMenuBar::getMenuBarNames()
    {
        juce::StringArray names { applicationName() };

        if (installed != nullptr)
            names.addArray (installed->getMenuBarNames());

        return names;
    }

    juce::PopupMenu WindowMenuBar::getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName)
    {
        if (topLevelMenuIndex == 0)
        {
            juce::PopupMenu menu;
            menu.addItem (hideItemID, "Hide " + applicationName());

            juce::PopupMenu::Item quit ("Quit " + applicationName());
            quit.itemID = quitItemID;
            quit.shortcutKeyDescription = QuitKey::key().getTextDescriptionWithIcons();
            menu.addItem (std::move (quit));
            return menu;
        }

        if (installed != nullptr)
            return installed->getMenuForIndex (topLevelMenuIndex - 1, menuName);

        return {};
    }

    juce::KeyPress WindowMenuBar::shortcutOf (const juce::String& itemTitle)
    {
        const auto names = getMenuBarNames();

        for (int i = 0; i < names.size(); ++i)
        {
            const auto menu = getMenuForIndex (i, names[i]);

            for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
            {
                const auto& item = items.getItem();

                if (item.text == itemTitle && item.shortcutKeyDescription.isNotEmpty())
                    return juce::KeyPress::createFromDescription (item.shortcutKeyDescription);
            }
        }

        return {};
    }

    void WindowMenuBar::menuItemSelected (int menuItemID, int topLevelMenuIndex)
    {
        if (topLevelMenuIndex == 0)
        {
            if (menuItemID == hideItemID)
                hideApplication();
            else if (menuItemID == quitItemID)
                QuitKey::requestQuit();
        }
        else if (installed != nullptr)
        {
            installed->menuItemSelected (menuItemID, topLevelMenuIndex - 1);
        }
    }

    void WindowMenuBar::menuBarActivated (bool isActive)
    {
        if (installed != nullptr)
            installed->handleMenuBarActivate (isActive);
    }
} // namespace platform
