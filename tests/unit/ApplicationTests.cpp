/*
 * Checks the application object on its own first, then its main window, clock face and menu bar
 * together in the running process. The fixture starts a fresh application for each window test,
 * keeps plain pointers to the window and face, and shuts the application down afterwards. Tests
 * change the window directly, through its constrainer or from another X connection, then run the
 * message loop where the result arrives as a message. The registered menu model is shared by the
 * whole process, so each teardown checks that it was cleared for the next test.
 */
#include "application/TALVORINApplication.h"
#include "clock/MainComponent.h"
#include "platform/menus/MainMenu.h"
#include "support/CapturedOutput.h"
#include "support/MessagePump.h"
#include "support/X11Properties.h"

#include <gtest/gtest.h>
#include <iostream>

TEST (Application, IdentifiesItselfAndAllowsManyInstances)
{
    // Constructed but not initialised, which is why the window is still null below.
    TALVORINApplication app;
    EXPECT_EQ (app.getApplicationName(), "TALVORIN "); // exactly one trailing blank
    EXPECT_EQ (app.getApplicationVersion(), "1.2");
    EXPECT_TRUE (app.moreThanOneInstanceAllowed());
    EXPECT_EQ (app.getMainWindow(), nullptr);
}

// The child exits with 0 only if the dispatch loop returns. The quit is requested before the loop
// starts, so it must still count once the loop runs. If it gets lost, the timer ends the child
// with 3 after ten seconds and the test fails instead of hanging.
TEST (Application, AQuitRequestStopsTheMessageLoop)
{
    // In a child process, since a stopped message loop stays stopped.
    EXPECT_EXIT (
        {
            TALVORINApplication app;
            juce::Timer::callAfterDelay (10000, [] { std::_Exit (3); });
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
        // A flag, a file name and a URL on the command line: the window tests expect the usual
        // window in spite of them.
        app.initialise ("--some-flag file.txt https://example.org/");
        window = app.getMainWindow();
        // A fatal failure here skips the test's body, but TearDown still runs.
        ASSERT_NE (window, nullptr);
        face = dynamic_cast<MainComponent*> (window->getContentComponent());
        ASSERT_NE (face, nullptr);
    }

    void TearDown() override
    {
        // Some tests have already shut the application down or removed the face by now, so a
        // second shutdown has to be harmless and nothing here may use window or face.
        app.shutdown();
        EXPECT_EQ (app.getMainWindow(), nullptr);
        EXPECT_EQ (platform::MainMenu::getModel(), nullptr);
    }

    TALVORINApplication app;
    // Neither pointer owns anything: both are stale once the application has shut down, and face
    // already is when the window's content is cleared.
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
    // 204 of 255 is 0.8. The same share of the 32-bit opacity property read below is 0xcccccccc,
    // as 204 is 0xcc.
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

    // What the window manager is told, here where none has ever run: one that
    // starts later reads it all from the window.
    EXPECT_EQ (test::readWindowProperty (*window, "_NET_WM_WINDOW_OPACITY"), 0xccccccccul);
    EXPECT_EQ (test::readAtomProperty (*window, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_NORMAL");
    EXPECT_EQ (test::readAtomProperty (*window, "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE");

    // Motif's hints: the decorations field (the third) says none of the window manager's own.
    const auto motif = test::readWindowPropertyValues (*window, "_MOTIF_WM_HINTS");
    ASSERT_GE (motif.size(), 3u);
    // Bit 2 of the flags marks the decorations field as valid; without it a window manager would
    // ignore the zero in the third value.
    EXPECT_EQ (motif[0] & 2u, 2u);
    EXPECT_EQ (motif[2], 0u);
}

TEST_F (MainWindowTest, TheGripKeepsTheFaceFourTimesAsWideAsHighInsideTheUsableArea)
{
    const auto border = window->getContentComponentBorder();
    // From the left edge there is room for the widest case: a face 300 high is 1200 wide, plus the
    // border.
    window->setTopLeftPosition (0, 0);

    for (auto innerHeight : { 150, 100, 237, 300 })
    {
        // As the corner grip does it: the height aimed at decides.
        const auto aimed = window->getBounds().withSize (window->getWidth() + 7, innerHeight + border.getTopAndBottom());
        // The four flags are top, left, bottom and right, so this is a drag of the bottom right
        // corner. The 7 extra pixels of width must be overruled: an inner height of 150 gives a
        // face 600 wide whatever the width was.
        window->getConstrainer()->setBoundsForComponent (window, aimed, false, false, true, true);
        EXPECT_EQ (face->getHeight(), innerHeight);
        EXPECT_EQ (face->getWidth(), 4 * innerHeight);
        EXPECT_EQ (window->getWidth(), 4 * innerHeight + border.getLeftAndRight());
    }

    // Dragged to the usable area's corner, the window stops at its edges,
    // however far it stands from its top left.
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    // The last place leaves 500 px to the right, so width is what stops the window there: the face
    // can be at most 125 high, less the border's share.
    for (auto at : { juce::Point<int> (0, 0), juce::Point<int> (431, 398), juce::Point<int> (area.getRight() - 500, 20) })
    {
        window->setTopLeftPosition (at);
        // Aims 300 px past both edges, so the constrainer has to cut both width and height and
        // still keep the ratio. Only one edge may be reached, hence the checks for "at most".
        window->getConstrainer()->setBoundsForComponent (window, juce::Rectangle<int>::leftTopRightBottom (at.x, at.y, area.getRight() + 300, area.getBottom() + 300), false, false, true, true);
        EXPECT_LE (window->getRight(), area.getRight()) << at.toString();
        EXPECT_LE (window->getBottom(), area.getBottom()) << at.toString();
        EXPECT_EQ (face->getWidth(), 4 * face->getHeight()) << at.toString();
    }
}

TEST_F (MainWindowTest, SizesForcedFromOutsideSettleOnTheNearestFourToOneSizeTheWindowTakes)
{
    // Counts every change of the window's bounds, to see that it settles.
    struct BoundsCounter final : public juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component&, bool, bool) override { ++changes; }
        int changes = 0;
    } counter;

    window->addComponentListener (&counter);

    const auto border = window->getContentComponentBorder();
    // Worked out once for all the cases, so the expected heights count on the window's left edge
    // staying where it is.
    const auto heights = MainComponent::heightRangeFor (face->getSizeLimits());
    const auto display = juce::Desktop::getInstance().getDisplays().getTotalBounds (false);

    // The window's own limits (128 px at least) and the room the desktop
    // leaves right of it bound the face.
    EXPECT_EQ (heights.getStart(), MainComponent::leastWindowHeight - border.getTopAndBottom());
    EXPECT_EQ (heights.getEnd(), (display.getRight() - window->getX() - border.getLeftAndRight()) / MainComponent::aspectRatio);

    struct Case
    {
        const char* what;
        int width, height, expectedFaceHeight;
    };

    // The height asked for decides and the width follows: 420 by 260 keeps its height, less the
    // border, and is widened to four times that. Heights outside the range end at its nearer
    // limit, so a face of 10 px grows to the least height.
    const Case cases[] = {
        { "wrong aspect, too wide", 900, 200, 200 - border.getTopAndBottom() },
        { "wrong aspect, too high", 420, 260, 260 - border.getTopAndBottom() },
        { "a face under 15 px high", 300, border.getTopAndBottom() + 10, heights.getStart() },
        { "a single pixel", 1, 1, heights.getStart() },
        { "the whole screen", display.getWidth(), display.getHeight(), heights.getEnd() },
        { "four times the screen's height in width", 4 * display.getHeight(), display.getHeight(), heights.getEnd() },
    };

    for (const auto& c : cases)
    {
        // The new size reaches the window only as an event from the server, so nothing can be
        // checked before the message loop has run.
        test::resizeFromOutside (*window, c.width, c.height);

        // Face and window are compared together, so a moment when only one of them has been
        // corrected does not pass.
        const auto settled = [&] {
            return face->getHeight() == c.expectedFaceHeight
                   && face->getWidth() == 4 * c.expectedFaceHeight
                   && window->getWidth() == face->getWidth() + border.getLeftAndRight()
                   && window->getHeight() == face->getHeight() + border.getTopAndBottom();
        };

        EXPECT_TRUE (test::pumpUntil (settled)) << c.what << ": face " << face->getWidth() << "x" << face->getHeight();

        // Settled means settled: once the server's late replies are in, no tug of
        // war with it goes on.
        bool quiet = false;

        // One slice of 300 ms without a change is enough; ten with changes, about three seconds,
        // count as never settling.
        for (int slice = 0; slice < 10 && ! quiet; ++slice)
        {
            counter.changes = 0;
            test::pumpMessages (300);
            quiet = counter.changes == 0;
        }

        EXPECT_TRUE (quiet) << c.what << ": the window keeps changing its bounds";
        // Asked again because the late replies could have moved the window to another stable size.
        EXPECT_TRUE (settled()) << c.what;
    }

    // The counter lives on this function's stack while the window lasts until TearDown.
    window->removeComponentListener (&counter);
}

// The titles as painted: the bar rendered at the window's least width, each
// title's text wholly inside its own item, and every item inside the bar.
TEST_F (MainWindowTest, AtItsLeastWidthTheBarShowsEveryTitleWhole)
{
    const auto border = window->getContentComponentBorder();
    // A width of 1 is far too small on purpose: the window must come out as wide as the face at
    // its least height needs.
    window->setSize (1, MainComponent::heightRangeFor (face->getSizeLimits()).getStart() + border.getTopAndBottom());
    EXPECT_EQ (window->getWidth(), face->getWidth() + border.getLeftAndRight());

    auto* bar = dynamic_cast<juce::MenuBarComponent*> (window->getMenuBarComponent());
    ASSERT_NE (bar, nullptr);
    const auto titles = bar->getModel()->getMenuBarNames();
    ASSERT_EQ (titles, juce::StringArray ({ "TALVORIN ", "Time Colour", "Back Colour" }));
    // One child per title, in the titles' order; the loop below relies on that to pair them by
    // index.
    ASSERT_EQ (bar->getNumChildComponents(), titles.size());

    // At scale 1 a pixel's column in the image is the same x as in the bar's own coordinates.
    const auto shot = bar->createComponentSnapshot (bar->getLocalBounds(), true, 1.0f);
    const auto background = shot.getPixelAt (0, shot.getHeight() / 2);
    // Whether a column holds anything clearly lighter or darker than the background. Two rows at
    // the top and bottom are left out, so that lines along the bar's edges do not count as text.
    const auto ink = [&] (int x) {
        for (int y = 2; y < shot.getHeight() - 2; ++y)
            if (std::abs (shot.getPixelAt (x, y).getBrightness() - background.getBrightness()) > 0.25f)
                return true;

        return false;
    };

    for (int i = 0; i < titles.size(); ++i)
    {
        const auto item = bar->getChildComponent (i)->getBounds();
        const auto font = bar->getLookAndFeel().getMenuBarFont (*bar, i, titles[i]);
        SCOPED_TRACE (titles[i] + " at " + item.toString() + " in a bar " + juce::String (bar->getWidth()) + " wide");

        EXPECT_LE (item.getRight(), bar->getWidth());
        EXPECT_GE ((float) item.getWidth(), font.getStringWidthFloat (titles[i]));

        // Painted, the text has room to spare at both ends of its item.
        EXPECT_FALSE (ink (item.getX()) || ink (juce::jmin (item.getRight(), shot.getWidth()) - 1));
        auto columns = 0;

        for (int x = item.getX(); x < juce::jmin (item.getRight(), shot.getWidth()); ++x)
            columns += ink (x) ? 1 : 0;

        // Gaps between and inside letters leave empty columns, so half the text's width is asked
        // for. The title is trimmed because a trailing blank paints nothing.
        EXPECT_GE (columns, (int) font.getStringWidthFloat (titles[i].trim()) / 2) << "the title is painted";
    }

    std::cout << "    the bar " << bar->getWidth() << " px wide; titles end at " << bar->getChildComponent (titles.size() - 1)->getRight() << " px\n";
}

TEST_F (MainWindowTest, MenuBarActivationLogsAndHandsFocusOver)
{
    juce::TextEditor editor;
    window->getContentComponent()->addAndMakeVisible (editor);
    editor.setBounds (10, 10, 50, 20);
    editor.grabKeyboardFocus();
    ASSERT_TRUE (test::pumpUntil ([&] { return editor.hasKeyboardFocus (false); }));

    auto& model = face->getMenuBar();
    const test::CapturedOutput output;

    // Activation remembers the focused component and then takes the focus away from it;
    // deactivation does neither.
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
    // Replaces the editor remembered earlier, so the next pick must not give the focus back to it.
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
    ASSERT_TRUE (test::pumpUntil ([&] { return editor->hasKeyboardFocus (false); }));

    auto& model = face->getMenuBar();
    const test::CapturedOutput output;
    model.handleMenuBarActivate (true);
    // Deleted between activation and pick, while the model still remembers it; the remembered
    // pointer has to read as null by then.
    editor = nullptr;

    model.menuItemSelected (3, 0);
    EXPECT_EQ (model.timeColour, juce::Colours::royalblue);
    EXPECT_EQ (model.previousFocus.getComponent(), nullptr);
}

TEST_F (MainWindowTest, CloseButtonHidesAndNeverCloses)
{
    window->closeButtonPressed();
    // Gives a quit or a deletion that was only queued the time to take effect before the checks.
    test::pumpMessages (100);

    // Still there, still ticking.
    EXPECT_EQ (app.getMainWindow(), window);
    EXPECT_TRUE (face->getTicks().isRunning());
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
}

TEST_F (MainWindowTest, TheFaceCanGoBeforeTheWindowWithoutLeavingTheBarPointingAtIt)
{
    auto* bar = dynamic_cast<juce::MenuBarComponent*> (window->getMenuBarComponent());
    ASSERT_NE (bar, nullptr);
    ASSERT_NE (bar->getModel(), nullptr);
    EXPECT_EQ (bar->getModel()->getMenuBarNames().size(), 3);

    // Destroys the face and the menu model inside it, so face must not be used from here on.
    window->clearContentComponent();

    EXPECT_EQ (platform::MainMenu::getModel(), nullptr);
    // The bar is left with a substitute model of one title, not with null, so late calls still
    // have something to land on.
    EXPECT_EQ (bar->getModel()->getMenuBarNames(), juce::StringArray ({ "TALVORIN " }));

    // Whatever the bar still had queued reaches nothing.
    bar->getModel()->menuItemSelected (2, 1);
    bar->getModel()->handleMenuBarActivate (true);
    test::pumpMessages (50);
}

TEST_F (MainWindowTest, NothingMovesOrResizesOnTheWayOut)
{
    struct BoundsWatcher final : public juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component& c, bool, bool) override
        {
            // Only the window is on the desktop, which tells the two apart in the failure message.
            changes.add ((c.isOnDesktop() ? "window " : "face ") + c.getBounds().toString());
        }

        juce::StringArray changes;
    };

    BoundsWatcher watcher;
    window->addComponentListener (&watcher);
    face->addComponentListener (&watcher);

    // Called here rather than left to TearDown so that the watcher is still alive to hear it. The
    // window and face are gone afterwards, so the listeners are not removed.
    app.shutdown();
    EXPECT_TRUE (watcher.changes.isEmpty()) << watcher.changes.joinIntoString ("; ");
}
