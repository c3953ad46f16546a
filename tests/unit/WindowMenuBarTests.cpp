/*
 * Checks the menu bar a window carries: the application's own menu at index 0, then the menus of
 * the model installed through MainMenu. The fixture makes the window, then the bar, and installs
 * the model last; it takes them down in the opposite order. A probe listening to the model records
 * activations and item changes, while picks show in the model's colours and in the count of quit
 * requests. Later tests open real popups and send keys through the window's peer, so there the
 * message loop has to run between a step and its result.
 */
#include "clock/DemoMenuBar.h"
#include "platform/menus/MainMenu.h"
#include "platform/menus/WindowMenuBar.h"
#include "support/CapturedOutput.h"
#include "support/MessagePump.h"
#include "support/QuitCountingApp.h"

#include <functional>
#include <gtest/gtest.h>

namespace
{
    // Keeps the activations as a sequence rather than a count, so a test can tell "opened, then
    // closed" from two openings. It hears nothing until it is added to a model, and must be
    // removed before it is destroyed.
    struct ActivationProbe final : public juce::MenuBarModel::Listener
    {
        void menuBarItemsChanged (juce::MenuBarModel*) override { ++itemChanges; }
        void menuCommandInvoked (juce::MenuBarModel*, const juce::ApplicationCommandTarget::InvocationInfo&) override {}
        void menuBarActivated (juce::MenuBarModel*, bool isActive) override { activations.push_back (isActive); }

        std::vector<bool> activations;
        int itemChanges = 0;
    };

    // The texts are copied out, so a caller may pass a temporary menu: it lives until the call's
    // full expression ends.
    std::vector<juce::String> textsOf (const juce::PopupMenu& menu)
    {
        std::vector<juce::String> texts;

        // next() has to come before the first getItem(), as the iterator starts ahead of the first
        // item. Submenus are not entered.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.push_back (it.getItem().text);

        return texts;
    }

    // How many titles the window's bar holds now, as it would paint them: one
    // child component each.
    int barTitles (const juce::DocumentWindow& window)
    {
        auto* bar = window.getMenuBarComponent();
        // A window without a bar counts as 0 titles, the same as an empty bar.
        return bar != nullptr ? bar->getNumChildComponents() : 0;
    }
} // namespace

//==============================================================================
class WindowMenuBarTest : public ::testing::Test
{
protected:
    // The bar exists before the model is installed, so it has to take in a model that arrives
    // later. The probe listens before setModel(), so a notice caused by the installation itself is
    // counted too.
    void SetUp() override
    {
        window = std::make_unique<juce::DocumentWindow> ("Probe", juce::Colours::black, juce::DocumentWindow::closeButton, true);
        bar = std::make_unique<platform::WindowMenuBar> (*window);
        model.addListener (&probe);
        platform::MainMenu::setModel (&model);
    }

    // The model is installed through a static function and would stay installed after the
    // fixture's member is gone, so it comes out first. The bar was built on the window and goes
    // before it.
    void TearDown() override
    {
        platform::MainMenu::setModel (nullptr);
        model.removeListener (&probe);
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
    // The comparison is exact: the space at the end of "Probe " belongs to the title and comes
    // back in the item texts below.
    EXPECT_EQ (bar->getMenuBarNames(), juce::StringArray ({ "Probe ", "Time Colour", "Back Colour" }));

    // Already in the bar, before any message is delivered: a window shown at once
    // paints every title in its first frame.
    EXPECT_EQ (barTitles (*window), 3);

    EXPECT_EQ (textsOf (bar->getMenuForIndex (0, "Probe ")), (std::vector<juce::String> { "Hide Probe ", "Quit Probe " }));
    EXPECT_EQ (textsOf (bar->getMenuForIndex (1, "Time Colour")), (std::vector<juce::String> { "Green", "Red", "Blue" }));
    EXPECT_EQ (textsOf (bar->getMenuForIndex (2, "Back Colour")), (std::vector<juce::String> { "Black", "White", "Grey" }));
    // Index 3 is one past the last of the three menus and gives an empty menu.
    EXPECT_TRUE (textsOf (bar->getMenuForIndex (3, "")).empty());

    // The iterator only refers to the menu, so the menu must outlive it.
    const auto applicationMenu = bar->getMenuForIndex (0, "");

    for (juce::PopupMenu::MenuItemIterator it (applicationMenu); it.next();)
    {
        if (it.getItem().itemID == platform::WindowMenuBar::quitItemID)
        {
            // The text shown beside the item comes from the same key the window answers to, so the
            // two cannot drift apart.
            EXPECT_EQ (it.getItem().shortcutKeyDescription, platform::QuitKey::key().getTextDescriptionWithIcons());
        }
    }
}

// The whole title has to match. "Hide Probe " and "Green" are real items without a shortcut, while
// "Quit Probe" lacks the final space and names no item; both kinds give an invalid KeyPress.
TEST_F (WindowMenuBarTest, AnItemsShortcutIsFoundByItsTitle)
{
    EXPECT_TRUE (bar->shortcutOf ("Quit Probe ") == platform::QuitKey::key());

    for (const auto* title : { "Hide Probe ", "Green", "Quit Probe", "" })
        EXPECT_FALSE (bar->shortcutOf (title).isValid()) << title;
}

TEST_F (WindowMenuBarTest, ModelSeesOnlyItsOwnIndicesAndIDs)
{
    const test::CapturedOutput output;

    // Item IDs repeat from menu to menu, so the index decides: ID 2 is "Red" in menu 1 and "White"
    // in menu 2. These are the bar's indices, one above the model's own, because the application
    // menu takes 0.
    bar->menuItemSelected (2, 1); // "Red"
    bar->menuItemSelected (2, 2); // "White"
    EXPECT_EQ (model.timeColour, juce::Colours::red);
    EXPECT_EQ (model.backColour, juce::Colours::whitesmoke);

    bar->menuItemSelected (platform::WindowMenuBar::quitItemID, 0);
    EXPECT_EQ (app.quitRequests, 1);
    EXPECT_EQ (model.timeColour, juce::Colours::red);

    // Two lines for three picks: the quit item went to the application and did not reach the
    // model.
    EXPECT_EQ (output.text(), "Menu item with ID 2 selected\nMenu item with ID 2 selected\n");
}

TEST_F (WindowMenuBarTest, CtrlQIsAQuitRequest)
{
    // Delivered as the window's native peer delivers keys.
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);

    EXPECT_TRUE (peer->handleKeyPress (platform::QuitKey::key()));
    EXPECT_EQ (app.quitRequests, 1);

    // Key and modifier must both match. False means the key was not consumed and is free for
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
    // Still 0 right after SetUp(), since the notice waits for the message loop. The extra 100 ms
    // below give a second notice time to show up.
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
    EXPECT_EQ (model.timeColour, juce::Colours::forestgreen);
    EXPECT_TRUE (probe.activations.empty());

    // A window opened later picks up whatever is installed then.
    platform::MainMenu::setModel (&model);
    // Here the order is the reverse of SetUp(): the model is installed before the bar is made, and
    // the bar has its three titles at once.
    juce::DocumentWindow second ("Second", juce::Colours::black, 0, true);
    platform::WindowMenuBar secondBar (second);
    EXPECT_EQ (secondBar.getMenuBarNames().size(), 3);
    EXPECT_EQ (barTitles (second), 3);
}

//==============================================================================
// While a menu is open the keys go to its window, as the window's peer hands
// them on; these tests press them there, the way the server's keys arrive.
class OpenMenuKeysTest : public WindowMenuBarTest
{
protected:
    // The base goes first because it makes the window that is placed and shown here.
    void SetUp() override
    {
        WindowMenuBarTest::SetUp();
        window->setBounds (100, 100, 402, 152);
        window->setVisible (true);
    }

    // Index 0 is the frontmost modal component, or null when there is none. A menu counts as open
    // while it is modal, so these tests must open no other modal component.
    static juce::Component* openMenu() { return juce::ModalComponentManager::getInstance()->getModalComponent (0); }

    void press (std::initializer_list<int> keys)
    {
        for (auto key : keys)
        {
            // Menus open by way of the message loop, so each key waits for one. A failed ASSERT
            // leaves only this helper; the calling test goes on to its own checks.
            ASSERT_TRUE (test::pumpUntil ([] { return openMenu() != nullptr; })) << "no menu open for key " << key;
            window->getPeer()->handleKeyPress (juce::KeyPress (key));
        }
    }
};

TEST_F (OpenMenuKeysTest, F10ClosesAnOpenMenuOfTheBarOrOfNoBar)
{
    const std::pair<const char*, std::function<void()>> openers[] = {
        { "the bar's (as a click opens it)", [&] { dynamic_cast<juce::MenuBarComponent*> (window->getMenuBarComponent())->showMenu (1); } },
        { "without the bar", [&] { bar->showMenuWithoutBar (1); } },
    };

    for (const auto& [how, open] : openers)
    {
        // Both rounds share one probe, so the first round's activations have to go.
        probe.activations.clear();
        open();
        press ({ juce::KeyPress::F10Key });
        EXPECT_TRUE (test::pumpUntil ([&] { return probe.activations.size() == 2; })) << how;
        EXPECT_EQ (probe.activations, (std::vector<bool> { true, false })) << how;
        // The deactivation alone does not show that the popup is gone, and a menu left over would
        // take the next round's key.
        EXPECT_TRUE (test::pumpUntil ([] { return openMenu() == nullptr; })) << how << ": the menu is still open";
    }
}

// Without a bar on screen, the arrows step along the menus as along a bar,
// round from either end.
TEST_F (OpenMenuKeysTest, WithoutABarLeftAndRightGoRoundTheMenus)
{
    using juce::KeyPress;

    // Left goes from menu 0 round to menu 2, "Back Colour". The first Down highlights "Black", the
    // second "White", and Return picks it.
    bar->showMenuWithoutBar (0);
    press ({ KeyPress::leftKey, KeyPress::downKey, KeyPress::downKey, KeyPress::returnKey });
    EXPECT_TRUE (test::pumpUntil ([&] { return model.backColour == juce::Colours::whitesmoke; })) << "Left from the first menu to the last";

    // Right goes from menu 2 to 0 and then to 1, "Time Colour", where two Downs reach "Red".
    bar->showMenuWithoutBar (2);
    press ({ KeyPress::rightKey, KeyPress::rightKey, KeyPress::downKey, KeyPress::downKey, KeyPress::returnKey });
    EXPECT_TRUE (test::pumpUntil ([&] { return model.timeColour == juce::Colours::red; })) << "Right from the last menu to the first";
}

// For keys while the window shows no bar: a menu of the bar as a popup under
// the title bar, tracked as the bar's own menus are.
TEST (WindowMenuBar, ABarMenuCanBeOpenedAsAPopupUnderTheTitleBar)
{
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
    // The activation is reported before showMenuWithoutBar() returns; the popup itself is waited
    // for.
    EXPECT_EQ (probe.activations, (std::vector<bool> { true }));
    ASSERT_TRUE (test::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));

    auto* popup = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    ASSERT_NE (popup, nullptr);
    // The popup's top may lie from one pixel above the title bar's lower edge to 30 below it. With
    // the window at y 100 and a title bar of 26, that is 125 to 156.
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

    // There is no fixture to do this here: the probe is destroyed before the model, so it must
    // stop listening first.
    platform::MainMenu::setModel (nullptr);
    model.removeListener (&probe);
}
