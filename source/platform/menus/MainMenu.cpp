#include "platform/menus/MainMenu.h"

#include "platform/process/ApplicationHiding.h"

namespace platform
{
    namespace
    {
        struct Registry
        {
            juce::MenuBarModel* model = nullptr;
            juce::Array<WindowMenuBar*> windowBars;
        };

        // Lives for the whole process: the bars and models that register with it
        // are message-thread objects that always unregister before they go.
        Registry& registry()
        {
            static Registry r;
            return r;
        }

        juce::String applicationName()
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                return app->getApplicationName();

            return {};
        }

        void requestQuit()
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        }
    } // namespace

    //==============================================================================
    void MainMenu::setModel (juce::MenuBarModel* model)
    {
        JUCE_ASSERT_MESSAGE_THREAD

#if JUCE_MAC
        juce::MenuBarModel::setMacMainMenu (model, nullptr, {});
#else
        auto& r = registry();
        r.model = model;

        for (auto* bar : r.windowBars)
            bar->setInstalledModel (model);

        // As installing a global bar does, tell the model's listeners its items are
        // (newly) on show; the notification arrives asynchronously.
        if (model != nullptr)
            model->menuItemsChanged();
#endif
    }

    juce::MenuBarModel* MainMenu::getModel() noexcept
    {
#if JUCE_MAC
        return juce::MenuBarModel::getMacMainMenu();
#else
        return registry().model;
#endif
    }

    //==============================================================================
    WindowMenuBar::WindowMenuBar (juce::DocumentWindow& w)
        : window (w)
    {
#if ! JUCE_MAC
        look.onMenuWindow = [this] (juce::Component& menuWindow) { keyboardEntry.hearKeysOf (menuWindow); };
        registry().windowBars.add (this);
        setInstalledModel (registry().model);
        window.setMenuBar (this);
        adoptBarComponent();
        window.addKeyListener (&quitKeyListener);
#endif
    }

    WindowMenuBar::~WindowMenuBar()
    {
#if ! JUCE_MAC
        forgetMenuWindows();
        window.removeComponentListener (&swapWatcher);
        window.removeKeyListener (&quitKeyListener);
        window.setMenuBar (nullptr);
        setInstalledModel (nullptr);
        registry().windowBars.removeFirstMatchingValue (this);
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

        auto* face = window.getContentComponent();
        const auto faceSize = face != nullptr ? face->getBounds() : juce::Rectangle<int>();
        const auto centre = window.getBounds().getCentre();

        // The face must not fit the window to itself while the bar changes: it
        // would first grow into (or shrink out of) the bar's place, and a window
        // manager that applies that size after the final one would leave the
        // window there.
        if (face != nullptr)
            window.setContentOwned (face, false);

        window.setMenuBar (shouldShow ? this : nullptr);

        if (shouldShow)
        {
            adoptBarComponent();
            barItemsChanged();
        }

        if (face != nullptr)
        {
            layOutAround (*face, faceSize, centre);
            faceAfterSwap = faceSize.withZeroOrigin();
            centreAfterSwap = centre;
            swapSettlesAt = juce::Time::getMillisecondCounter() + 2000;
            window.removeComponentListener (&swapWatcher);
            window.addComponentListener (&swapWatcher);
        }
    }

    void WindowMenuBar::layOutAround (juce::Component& face, juce::Rectangle<int> faceSize, juce::Point<int> centre)
    {
        const juce::ScopedValueSetter<bool> busy (layingOut, true);
        window.setContentOwned (&face, false);
        const auto border = window.getContentComponentBorder();
        window.setBounds (juce::Rectangle<int> (faceSize.getWidth() + border.getLeftAndRight(), faceSize.getHeight() + border.getTopAndBottom())
                              .withCentre (centre));
        window.setContentOwned (&face, true);
    }

    void WindowMenuBar::keepLayoutAfterSwap()
    {
        if (layingOut)
            return;

        // Only a size the window did not ask for is answered. The user's drag
        // of the grip or an edge (components of the window, so the mouse is
        // down on one of them) is a size the window asked for: it stays, and
        // ends the moment.
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        auto* pressed = mouse.isDragging() ? mouse.getComponentUnderMouse() : nullptr;
        const auto usersOwn = pressed != nullptr && (pressed == &window || window.isParentOf (pressed));

        if (usersOwn || juce::Time::getMillisecondCounter() > swapSettlesAt)
        {
            window.removeComponentListener (&swapWatcher);
            return;
        }

        if (auto* face = window.getContentComponent(); face != nullptr && face->getBounds().withZeroOrigin() != faceAfterSwap)
            layOutAround (*face, faceAfterSwap, centreAfterSwap);
    }

    void WindowMenuBar::showMenuWithoutBar (int topLevelMenuIndex)
    {
        const auto names = getMenuBarNames();

        if (! juce::isPositiveAndBelow (topLevelMenuIndex, names.size()))
            return;

        const auto titleBar = window.getTitleBarHeight();
        const auto area = window.localAreaToGlobal (juce::Rectangle<int> (0, 0, window.getWidth(), titleBar).reduced (window.getBorderThickness().getLeft(), 0));

        // Moving from one menu to the next is one use of the menus, as along a
        // bar: the model hears one activation and, once the last menu closes,
        // one deactivation. The menu left behind closes later, and says nothing.
        if (barlessMenuIndex < 0)
            handleMenuBarActivate (true);
        else
            juce::PopupMenu::dismissAllActiveMenus();

        barlessMenuIndex = topLevelMenuIndex;
        const auto shown = ++barlessMenusShown;

        // Each opens at the same place, so each says which it is.
        const auto items = getMenuForIndex (topLevelMenuIndex, names[topLevelMenuIndex]);
        juce::PopupMenu menu;
        menu.addSectionHeader (names[topLevelMenuIndex]);

        for (juce::PopupMenu::MenuItemIterator it (items); it.next();)
            menu.addItem (it.getItem());

        menu.setLookAndFeel (&look);

        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&barlessKeys).withTargetScreenArea (area).withParentComponent (nullptr),
                            [this, owner = juce::Component::SafePointer<juce::DocumentWindow> (&window), topLevelMenuIndex, shown] (int result) {
                                // The bar is the window's member: it lives while the window does.
                                if (owner == nullptr || shown != barlessMenusShown)
                                    return;

                                barlessMenuIndex = -1;
                                handleMenuBarActivate (false);

                                if (result != 0)
                                    menuItemSelected (result, topLevelMenuIndex);
                            });
    }

    bool WindowMenuBar::BarlessKeys::keyPressed (const juce::KeyPress& key)
    {
        const auto left = key.isKeyCode (juce::KeyPress::leftKey);

        if (owner.barlessMenuIndex < 0 || ! (left || key.isKeyCode (juce::KeyPress::rightKey)))
            return false;

        const auto count = owner.getMenuBarNames().size();
        owner.showMenuWithoutBar ((owner.barlessMenuIndex + (left ? count - 1 : 1)) % count);
        return true;
    }

    juce::KeyPress WindowMenuBar::quitKey()
    {
        return juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0);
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
            quit.shortcutKeyDescription = quitKey().getTextDescriptionWithIcons();
            menu.addItem (std::move (quit));
            return menu;
        }

        if (installed != nullptr)
            return installed->getMenuForIndex (topLevelMenuIndex - 1, menuName);

        return {};
    }

    void WindowMenuBar::menuItemSelected (int menuItemID, int topLevelMenuIndex)
    {
        if (topLevelMenuIndex == 0)
        {
            if (menuItemID == hideItemID)
                hideApplication();
            else if (menuItemID == quitItemID)
                requestQuit();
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

    bool WindowMenuBar::QuitKeyListener::keyPressed (const juce::KeyPress& key, juce::Component*)
    {
        if (key != quitKey())
            return false;

        requestQuit();
        return true;
    }
} // namespace platform
