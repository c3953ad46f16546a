#include "application/TALVORINApplication.h"
#include "clock/MainComponent.h"
#include "support/VirtualDisplay.h"
#include "support/X11Properties.h"

#include <gtest/gtest.h>

TEST (Application, IdentifiesItselfAndAllowsManyInstances)
{
    TALVORINApplication app;
    EXPECT_EQ (app.getApplicationName(), "TALVORIN "); // exactly one trailing blank
    EXPECT_EQ (app.getApplicationVersion(), "1.2");
    EXPECT_TRUE (app.moreThanOneInstanceAllowed());
    EXPECT_EQ (app.getMainWindow(), nullptr);
}

TEST (Application, AQuitRequestStopsTheMessageLoop)
{
    // In a child process, since a stopped message loop stays stopped.
    EXPECT_EXIT (
        {
            TALVORINApplication app;
            juce::Timer::callAfterDelay (10000, []
                                         { std::_Exit (3); });
            app.systemRequestedQuit();
            juce::MessageManager::getInstance()->runDispatchLoop();
            std::_Exit (0);
        },
        testing::ExitedWithCode (0),
        "");
}

//==============================================================================
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useVirtualDisplay();
        app.initialise ("--some-flag file.txt https://example.org/");
        window = app.getMainWindow();
        ASSERT_NE (window, nullptr);
        face = dynamic_cast<MainComponent*> (window->getContentComponent());
        ASSERT_NE (face, nullptr);
    }

    void TearDown() override
    {
        app.shutdown();
        EXPECT_EQ (app.getMainWindow(), nullptr);
        EXPECT_EQ (platform::MainMenu::getModel(), nullptr);
    }

    TALVORINApplication app;
    TALVORINApplication::MainWindow* window = nullptr;
    MainComponent* face = nullptr;
};

TEST_F (MainWindowTest, OpensAsAFloatingTranslucentFrameAroundTheFace)
{
    EXPECT_EQ (window->getName(), "TALVORIN ");
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_FALSE (window->isUsingNativeTitleBar());

    EXPECT_NE (window->getCloseButton(), nullptr);
    EXPECT_EQ (window->getMinimiseButton(), nullptr);
    EXPECT_EQ (window->getMaximiseButton(), nullptr);

    EXPECT_TRUE (window->isResizable());
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_FLOAT_EQ (window->getAlpha(), 204.0f / 255.0f);
    EXPECT_EQ (window->getBackgroundColour().getARGB(), 0xff323e44u);

    EXPECT_EQ (face->getWidth(), 400);
    EXPECT_EQ (face->getHeight(), 100);

    // The menu bar sits between the title bar and the face.
    auto* menuBar = window->getMenuBarComponent();
    ASSERT_NE (menuBar, nullptr);
    EXPECT_TRUE (menuBar->isVisible());
    EXPECT_GE (menuBar->getY(), window->getTitleBarHeight());
    EXPECT_LE (menuBar->getBottom(), face->getY());
    EXPECT_EQ (platform::MainMenu::getModel(), &face->getMenuBar());

    // Centred in the main display's usable area.
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_NEAR (window->getBounds().getCentreX(), area.getCentreX(), 1);
    EXPECT_NEAR (window->getBounds().getCentreY(), area.getCentreY(), 1);

    // What the window manager is told (the always-on-top state JUCE only writes
    // where a window manager runs; the end-to-end tests check it there).
    EXPECT_EQ (test::readWindowProperty (*window, "_NET_WM_WINDOW_OPACITY"), 0xccccccccul);
    EXPECT_EQ (test::readAtomProperty (*window, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_NORMAL");
}

TEST_F (MainWindowTest, ResizingTheWindowKeepsTheFaceFourTimesAsWideAsHigh)
{
    const auto border = window->getContentComponentBorder();

    for (auto innerHeight : { 150, 100, 237, 400 })
    {
        window->setSize (window->getWidth(), innerHeight + border.getTopAndBottom());
        EXPECT_EQ (face->getHeight(), innerHeight);
        EXPECT_EQ (face->getWidth(), 4 * innerHeight);
        EXPECT_EQ (window->getWidth(), 4 * innerHeight + border.getLeftAndRight());
    }
}

TEST_F (MainWindowTest, MenuBarActivationLogsAndHandsFocusOver)
{
    juce::TextEditor editor;
    window->getContentComponent()->addAndMakeVisible (editor);
    editor.setBounds (10, 10, 50, 20);
    editor.grabKeyboardFocus();
    ASSERT_TRUE (test::pumpUntil ([&]
                                  { return editor.hasKeyboardFocus (false); }));

    auto& model = face->getMenuBar();
    const test::CapturedOutput output;

    model.handleMenuBarActivate (true);
    EXPECT_EQ (model.previousFocus.getComponent(), &editor);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);

    model.handleMenuBarActivate (false);
    EXPECT_EQ (model.previousFocus.getComponent(), &editor); // untouched
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);

    model.menuItemSelected (1, 1);
    EXPECT_TRUE (editor.hasKeyboardFocus (false)) << "focus goes back after a pick";

    EXPECT_EQ (output.text(), "Menu bar activated\nMenu bar deactivated\nMenu item with ID 1 selected\n");
    EXPECT_GE (output.flushes(), 3);

    // With nothing focused, null is remembered and a pick asks no one for focus.
    juce::Component::unfocusAllComponents();
    model.handleMenuBarActivate (true);
    EXPECT_EQ (model.previousFocus.getComponent(), nullptr);
    model.menuItemSelected (2, 0);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    EXPECT_EQ (model.timeColour, juce::Colours::red);

    window->getContentComponent()->removeChildComponent (&editor);
}

TEST_F (MainWindowTest, AFocusedComponentDeletedBeforeThePickIsNotTouched)
{
    auto editor = std::make_unique<juce::TextEditor>();
    window->getContentComponent()->addAndMakeVisible (*editor);
    editor->setBounds (10, 10, 50, 20);
    editor->grabKeyboardFocus();
    ASSERT_TRUE (test::pumpUntil ([&]
                                  { return editor->hasKeyboardFocus (false); }));

    auto& model = face->getMenuBar();
    const test::CapturedOutput output;
    model.handleMenuBarActivate (true);
    editor = nullptr;

    model.menuItemSelected (3, 0);
    EXPECT_EQ (model.timeColour, juce::Colours::royalblue);
    EXPECT_EQ (model.previousFocus.getComponent(), nullptr);
}

TEST_F (MainWindowTest, CloseButtonHidesAndNeverCloses)
{
    window->closeButtonPressed();
    test::pumpMessages (100);

    // Still there, still ticking.
    EXPECT_EQ (app.getMainWindow(), window);
    EXPECT_TRUE (face->isTimerRunning());
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
}

TEST_F (MainWindowTest, AnotherInstancesCommandLineChangesNothing)
{
    const auto bounds = window->getBounds();
    app.anotherInstanceStarted ("talvorin --help /tmp/x.txt talvorin://open");
    test::pumpMessages (50);
    EXPECT_EQ (app.getMainWindow(), window);
    EXPECT_EQ (window->getBounds(), bounds);
}

TEST_F (MainWindowTest, TheFaceCanGoBeforeTheWindowWithoutLeavingTheBarPointingAtIt)
{
    auto* bar = dynamic_cast<juce::MenuBarComponent*> (window->getMenuBarComponent());
    ASSERT_NE (bar, nullptr);
    ASSERT_NE (bar->getModel(), nullptr);
    EXPECT_EQ (bar->getModel()->getMenuBarNames().size(), 3);

    window->clearContentComponent();

    EXPECT_EQ (platform::MainMenu::getModel(), nullptr);
    EXPECT_EQ (bar->getModel()->getMenuBarNames(), juce::StringArray ({ "TALVORIN " }));

    // Whatever the bar still had queued reaches nothing.
    bar->getModel()->menuItemSelected (2, 1);
    bar->getModel()->handleMenuBarActivate (true);
    test::pumpMessages (50);
}
