/*
 * Drives a window's menu bar through the calls the framework would make, and checks what reaches
 * the model installed with MainMenu::setModel. The bar puts an application menu of its own at
 * index 0, so the model's menus sit one place higher in the bar than in the model. The fixture
 * shares a model, a probe listening to it and an app that counts quit requests. The installed
 * model is global state, so the fixture takes it out before the model is destroyed.
 */
#include "clock/DemoMenuBar.h"
#include "platform/menus/MainMenu.h"
#include "support/CapturedOutput.h"
#include "support/MessagePump.h"
#include "support/QuitCountingApp.h"

#include <gtest/gtest.h>

namespace
{
    struct ActivationProbe final : public juce::MenuBarModel::Listener
    {
        void menuBarItemsChanged (juce::MenuBarModel*) override { ++itemChanges; }
        void menuCommandInvoked (juce::MenuBarModel*, const juce::ApplicationCommandTarget::InvocationInfo&) override {}
        void menuBarActivated (juce::MenuBarModel*, bool isActive) override { activations.push_back (isActive); }

        // Kept in order, so a test can tell activated then deactivated from the reverse.
        std::vector<bool> activations;
        int itemChanges = 0;
    };

    std::vector<juce::String> textsOf (const juce::PopupMenu& menu)
    {
        std::vector<juce::String> texts;

        // The iterator does not enter submenus, so these are the top-level items only.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.push_back (it.getItem().text);

        return texts;
    }

    // How many titles the window's bar holds now, as it would paint them: one
    // child component each.
    int barTitles (const juce::DocumentWindow& window)
    {
        auto* bar = window.getMenuBarComponent();
        return bar != nullptr ? bar->getNumChildComponents() : 0;
    }
} // namespace

//==============================================================================
class WindowMenuBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The last argument puts the window on the desktop at once, which gives it the native peer
        // the Ctrl+Q test needs.
        window = std::make_unique<juce::DocumentWindow> ("Probe", juce::Colours::black, juce::DocumentWindow::closeButton, true);
        bar = std::make_unique<platform::WindowMenuBar> (*window);
        // The probe listens before the model is installed, so that the change reported by
        // installing is counted.
        model.addListener (&probe);
        platform::MainMenu::setModel (&model);
    }

    void TearDown() override
    {
        platform::MainMenu::setModel (nullptr);
        model.removeListener (&probe);
        // The bar was built on the window, so it goes first.
        bar = nullptr;
        window = nullptr;
    }

    test::QuitCountingApp app;
    DemoMenuBar model;
    ActivationProbe probe;
    std::unique_ptr<juce::DocumentWindow> window;
    std::unique_ptr<platform::WindowMenuBar> bar;
};

TEST_F (WindowMenuBarTest, ShowsTheApplicationMenuFirstThenTheModelsMenus)
{
    EXPECT_NE (window->getMenuBarComponent(), nullptr);
    EXPECT_EQ (bar->getMenuBarNames(), juce::StringArray ({ "Probe ", "Time Colour", "Back Colour" }));

    // Already in the bar, before any message is delivered: a window shown at once
    // paints every title in its first frame.
    EXPECT_EQ (barTitles (*window), 3);

    EXPECT_EQ (textsOf (bar->getMenuForIndex (0, "Probe ")), (std::vector<juce::String> { "Hide Probe ", "Quit Probe " }));
    EXPECT_EQ (textsOf (bar->getMenuForIndex (1, "Time Colour")), (std::vector<juce::String> { "Green", "Red", "Blue" }));
    EXPECT_EQ (textsOf (bar->getMenuForIndex (2, "Back Colour")), (std::vector<juce::String> { "Black", "White", "Grey" }));
    // One past the last menu: an empty menu, not an error.
    EXPECT_TRUE (textsOf (bar->getMenuForIndex (3, "")).empty());

    // The iterator only refers to the menu, so the menu must outlive it.
    const auto applicationMenu = bar->getMenuForIndex (0, "");

    for (juce::PopupMenu::MenuItemIterator it (applicationMenu); it.next();)
    {
        if (it.getItem().itemID == platform::WindowMenuBar::quitItemID)
        {
            // The text beside the item must match the key the window really reacts to.
            EXPECT_EQ (it.getItem().shortcutKeyDescription, platform::WindowMenuBar::quitKey().getTextDescriptionWithIcons());
        }
    }
}

TEST_F (WindowMenuBarTest, ModelSeesOnlyItsOwnIndicesAndIDs)
{
    const test::CapturedOutput output;

    // Bar index 1 is the model's menu 0, and bar index 2 its menu 1. Both picks carry item ID 2,
    // so only the index tells Red from White, and the model prints the same line twice.
    bar->menuItemSelected (2, 1); // "Red"
    bar->menuItemSelected (2, 2); // "White"
    EXPECT_EQ (model.timeColour, juce::Colours::red);
    EXPECT_EQ (model.backColour, juce::Colours::whitesmoke);

    // The bar handles this ID itself: the colours stay, and the output below has no third line.
    bar->menuItemSelected (platform::WindowMenuBar::quitItemID, 0);
    EXPECT_EQ (app.quitRequests, 1);
    EXPECT_EQ (model.timeColour, juce::Colours::red);

    EXPECT_EQ (output.text(), "Menu item with ID 2 selected\nMenu item with ID 2 selected\n");
}

TEST_F (WindowMenuBarTest, CtrlQIsAQuitRequest)
{
    // Delivered as the window's native peer delivers keys.
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);

    EXPECT_TRUE (peer->handleKeyPress (platform::WindowMenuBar::quitKey()));
    EXPECT_EQ (app.quitRequests, 1);

    // Neither Ctrl with another letter nor a bare q may be consumed; false leaves the key to
    // others.
    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress ('w', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress ('q', juce::ModifierKeys::noModifiers, 0)));
    EXPECT_EQ (app.quitRequests, 1);
}

TEST_F (WindowMenuBarTest, TrackingAnyMenuActivatesTheModel)
{
    bar->handleMenuBarActivate (true);
    bar->handleMenuBarActivate (false);
    EXPECT_EQ (probe.activations, (std::vector<bool> { true, false }));
}

TEST_F (WindowMenuBarTest, InstallingReportsItemsChangedOnceAsynchronously)
{
    // Still zero although SetUp has installed the model, because the report waits for the message
    // loop. The extra pumping further down gives a second report time to show.
    EXPECT_EQ (probe.itemChanges, 0);
    EXPECT_TRUE (test::pumpUntil ([&] { return probe.itemChanges > 0; }));
    test::pumpMessages (100);
    EXPECT_EQ (probe.itemChanges, 1);
}

TEST_F (WindowMenuBarTest, RemovingTheModelLeavesOnlyTheApplicationMenu)
{
    platform::MainMenu::setModel (nullptr);
    EXPECT_EQ (platform::MainMenu::getModel(), nullptr);
    EXPECT_EQ (bar->getMenuBarNames(), juce::StringArray ({ "Probe " }));
    EXPECT_EQ (barTitles (*window), 1);

    // A pick or an activation that was already on its way reaches nothing.
    bar->menuItemSelected (2, 1);
    bar->handleMenuBarActivate (true);
    // The colour a new model starts with, so the pick changed nothing.
    EXPECT_EQ (model.timeColour, juce::Colours::forestgreen);
    EXPECT_TRUE (probe.activations.empty());

    // A window opened later picks up whatever is installed then.
    platform::MainMenu::setModel (&model);
    juce::DocumentWindow second ("Second", juce::Colours::black, 0, true);
    platform::WindowMenuBar secondBar (second);
    EXPECT_EQ (secondBar.getMenuBarNames().size(), 3);
    EXPECT_EQ (barTitles (second), 3);
}

//==============================================================================
// For keys while the window shows no bar: a menu of the bar as a popup under
// the title bar, tracked as the bar's own menus are.
TEST (WindowMenuBar, ABarMenuCanBeOpenedAsAPopupUnderTheTitleBar)
{
    // Declared before the window and the bar, so it is destroyed after them.
    DemoMenuBar model;
    ActivationProbe probe;
    juce::DocumentWindow window ("Probe", juce::Colours::black, juce::DocumentWindow::closeButton, false);
    window.setBounds (100, 100, 402, 152);
    platform::WindowMenuBar bar (window);
    model.addListener (&probe);
    platform::MainMenu::setModel (&model);
    window.addToDesktop();
    window.setVisible (true);

    bar.showMenuWithoutBar (1);
    // The activation is reported within the call, while the popup has to be waited for.
    EXPECT_EQ (probe.activations, (std::vector<bool> { true }));
    ASSERT_TRUE (test::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));

    auto* popup = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    ASSERT_NE (popup, nullptr);
    // From one pixel above the title bar's lower edge to 30 below it: for a window at 100 with a
    // title bar of 26, that is 125 to 156.
    EXPECT_GE (popup->getScreenY(), window.getScreenY() + window.getTitleBarHeight() - 1);
    EXPECT_LE (popup->getScreenY(), window.getScreenY() + window.getTitleBarHeight() + 30);

    // Left without a pick: deactivated, nothing picked.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (test::pumpUntil ([&] { return probe.activations.size() == 2; }));
    EXPECT_EQ (probe.activations, (std::vector<bool> { true, false }));
    EXPECT_EQ (model.timeColour, juce::Colours::forestgreen);

    // Out of range: nothing at all.
    bar.showMenuWithoutBar (7);
    EXPECT_EQ (probe.activations.size(), 2u);

    // The model is a local here, so it must be taken out before it goes out of scope.
    platform::MainMenu::setModel (nullptr);
    model.removeListener (&probe);
}
