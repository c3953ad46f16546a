#include "clock/DemoMenuBar.h"
#include "platform/ClockFont.h"
#include "platform/FrameRate.h"
#include "platform/MainMenu.h"
#include "platform/QuitSignals.h"
#include "platform/WindowManagerHints.h"
#include "support/VirtualDisplay.h"
#include "support/X11Properties.h"

#include <csignal>
#include <gtest/gtest.h>

namespace
{
    // Stands in for the application object, counting the quit requests it gets.
    struct QuitCountingApp final : public juce::JUCEApplication
    {
        // The trailing blank matters: menu texts repeat it, as in "Quit Probe ", while the window
        // class read back from the server must be "Probe" without it.
        const juce::String getApplicationName() override { return "Probe "; }
        const juce::String getApplicationVersion() override { return "0"; }
        void initialise (const juce::String&) override {}
        void shutdown() override {}
        // Only counts, so the test process goes on running after a quit request and can make
        // several of them.
        void systemRequestedQuit() override { ++quitRequests; }

        int quitRequests = 0;
    };

    // Listens to the model, not to the bar, so what it records has passed through the model.
    // Activations are kept in order, because a true followed by a false differs from the reverse.
    struct ActivationProbe final : public juce::MenuBarModel::Listener
    {
        void menuBarItemsChanged (juce::MenuBarModel*) override { ++itemChanges; }
        void menuCommandInvoked (juce::MenuBarModel*, const juce::ApplicationCommandTarget::InvocationInfo&) override {}
        void menuBarActivated (juce::MenuBarModel*, bool isActive) override { activations.push_back (isActive); }

        std::vector<bool> activations;
        int itemChanges = 0;
    };

    // Lists a menu's own items in order and does not descend into submenus; an empty menu gives an
    // empty vector. The iterator refers to the menu it was given, which is fine for a temporary
    // argument, as that lives until the caller's full expression ends.
    std::vector<juce::String> textsOf (const juce::PopupMenu& menu)
    {
        std::vector<juce::String> texts;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.push_back (it.getItem().text);

        return texts;
    }
} // namespace

//==============================================================================
TEST (ClockFont, FallsBackToTheFreeOcrAFaceOnlyWhereTheRealOneIsMissing)
{
    struct Case
    {
        const char* wanted;
        juce::StringArray installed;
        const char* expected;
    };

    // The wanted name wins wherever it is installed, even beside "OCRA". The substitute is taken
    // only when it is itself installed and the wanted name is the OCR-A one; otherwise the wanted
    // name comes back unchanged, also for an empty list.
    const Case cases[] = {
        { "OCR A Std", { "DejaVu Sans", "OCR A Std", "OCRA" }, "OCR A Std" },
        { "OCR A Std", { "DejaVu Sans", "OCRA" }, "OCRA" },
        { "OCR A Std", { "DejaVu Sans" }, "OCR A Std" }, // the framework's fallback decides
        { "OCR A Std", {}, "OCR A Std" },
        { "DejaVu Sans", { "OCRA" }, "DejaVu Sans" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (platform::resolveTypefaceName (c.wanted, c.installed), c.expected) << c.installed.joinIntoString (",");
}

TEST (ClockFont, ResolvesToAnInstalledFamilyHere)
{
    // The set-up script installs fonts-ocr-a, so on a machine it has prepared the
    // clock is drawn in a real OCR-A face, not in whatever the fallback picks.
    const auto name = platform::resolveTypefaceName ("OCR A Std");
    EXPECT_TRUE (juce::Font::findAllTypefaceNames().contains (name)) << name;
}

//==============================================================================
TEST (WindowOpacity, EachAlphaLevelMapsToAnExactPropertyValue)
{
    // 0.8 of 255 is 204, or 0xcc, and that byte repeated four times is the expected value.
    // Multiplying 0xffffffff by 0.8f directly would give about 0xccccccff, because 0.8f is
    // slightly more than 0.8.
    EXPECT_EQ (platform::WindowManagerHints::opacityValueFor (0.8f), 0xccccccccu);
    EXPECT_EQ (platform::WindowManagerHints::opacityValueFor (1.0f), 0xffffffffu);
    EXPECT_EQ (platform::WindowManagerHints::opacityValueFor (0.0f), 0u);
    // Input above 1 is held at full opacity instead of overflowing the 32-bit value.
    EXPECT_EQ (platform::WindowManagerHints::opacityValueFor (2.0f), 0xffffffffu);

    // What a component reports after setAlpha (0.8f) maps back to the same value.
    juce::Component c;
    // A component keeps its alpha in eight bits, so getAlpha() returns 204/255, not necessarily
    // the float that was set.
    c.setAlpha (0.8f);
    EXPECT_EQ (platform::WindowManagerHints::opacityValueFor (c.getAlpha()), 0xccccccccu);
}

TEST (WindowOpacity, HoldsOnEveryNativeWindowTheComponentGets)
{
    test::useVirtualDisplay();

    juce::DocumentWindow window ("Probe ", juce::Colours::black, juce::DocumentWindow::closeButton, true);
    platform::WindowManagerHints hints (window);
    window.setAlpha (0.8f);
    // Comes after setAlpha(), so the alpha to publish is already the window's own.
    hints.update();

    EXPECT_EQ (test::readWindowProperty (window, "_NET_WM_WINDOW_OPACITY"), 0xccccccccul);
    EXPECT_EQ (test::readAtomProperty (window, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_NORMAL");
    EXPECT_EQ (test::readUtf8Property (window, "_NET_WM_NAME"), juce::String ("Probe "));

    // On X11 this replaces the native window.
    const auto* firstPeer = window.getPeer();
    // Only the handle is kept for the comparison: the peer object goes away with its native
    // window, so firstPeer must not be used after the next call.
    const auto firstHandle = firstPeer->getNativeHandle();
    window.setAlwaysOnTop (true);
    // Without a new native window the second round of reads would only repeat the first, so the
    // test stops here if the handle is unchanged.
    ASSERT_NE (window.getPeer()->getNativeHandle(), firstHandle);

    // There has been no second hints.update(): the hints must have reached the new window without
    // the caller's help.
    EXPECT_EQ (test::readWindowProperty (window, "_NET_WM_WINDOW_OPACITY"), 0xccccccccul);
    EXPECT_EQ (test::readAtomProperty (window, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_NORMAL");
    EXPECT_EQ (test::readUtf8Property (window, "_NET_WM_NAME"), juce::String ("Probe "));

    window.setAlpha (1.0f);
    hints.update();
    // A fully opaque window has no opacity property at all, rather than one holding 0xffffffff.
    EXPECT_FALSE (test::readWindowProperty (window, "_NET_WM_WINDOW_OPACITY").has_value());
}

TEST (WindowIdentity, ClassAndIconHoldOnEveryNativeWindowTheComponentGets)
{
    test::useVirtualDisplay();
    const QuitCountingApp app; // named "Probe ", with the blank that must not reach WM_CLASS

    // The picture the desktop entry installs at this size.
    const auto expectedIcon = juce::ImageFileFormat::loadFrom (juce::File (TALVORIN_SOURCE_DIR "/packaging/icons/talvorin-64.png"));
    ASSERT_EQ (expectedIcon.getBounds(), juce::Rectangle<int> (64, 64));

    juce::DocumentWindow window ("Probe", juce::Colours::black, juce::DocumentWindow::closeButton, true);
    platform::WindowManagerHints hints (window);

    // Run once for each native window. The ASSERT inside leaves only this lambda, so the test
    // itself carries on after it.
    const auto expectIdentity = [&] {
        EXPECT_EQ (test::readWindowClass (window).joinIntoString ("|"), "talvorin_tests|Probe");

        // _NET_WM_ICON: width, height, then rows of non-premultiplied ARGB.
        const auto icon = test::readWindowPropertyValues (window, "_NET_WM_ICON");
        // 2 + 64 * 64 makes 4098 values. Checking this first keeps the indexing below within the
        // vector.
        ASSERT_EQ (icon.size(), 2u + 64u * 64u);
        EXPECT_EQ (icon[0], 64u);
        EXPECT_EQ (icon[1], 64u);

        // Mismatches are counted so that a wrong icon gives one failure, not thousands. Pixel (3,
        // 1), for example, is compared with value 2 + 64 + 3 = 69.
        int wrongPixels = 0;

        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (icon[(size_t) (2 + y * 64 + x)] != expectedIcon.getPixelAt (x, y).getARGB())
                    ++wrongPixels;

        EXPECT_EQ (wrongPixels, 0);
    };

    expectIdentity();

    const auto firstHandle = window.getPeer()->getNativeHandle();
    window.setAlwaysOnTop (true);
    ASSERT_NE (window.getPeer()->getNativeHandle(), firstHandle);

    expectIdentity();
}

//==============================================================================
TEST (FrameRate, DisplaysReportNoMoreThanTheLimitAndNeverAnUnknownRate)
{
    // Ordered comparisons with NaN are all false, so a test such as "rate <= 0" does not catch it;
    // it needs a case of its own.
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    // A usable rate gives the smaller of itself and the limit: 144 becomes 30 and 24 stays 24. A
    // missing, NaN, zero or negative rate gives the limit itself.
    const struct
    {
        std::optional<double> reported;
        double expected;
    } cases[] = {
        { std::nullopt, 30.0 }, // the framework would fall back to 100 Hz
        { nan, 30.0 }, // Xvfb: a mode without timings
        { 0.0, 30.0 },
        { -1.0, 30.0 }, // would stop the peer's repaints altogether
        { 144.0, 30.0 },
        { 59.94, 30.0 },
        { 30.0, 30.0 },
        { 24.0, 24.0 }, // a slower display is never sped up
    };

    // The -99 appears only in the failure message, where it marks a rate that was not reported.
    for (const auto& c : cases)
        EXPECT_EQ (platform::limitedRate (c.reported, 30.0), c.expected) << c.reported.value_or (-99.0);

    test::useVirtualDisplay();
    platform::limitFrameRate();

    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;
    ASSERT_FALSE (displays.isEmpty());

    for (const auto& display : displays)
        EXPECT_EQ (display.verticalFrequencyHz, platform::maxFrameRateHz);
}

TEST (QuitSignals, EachQuitSignalBecomesAQuitRequestOnTheMessageThread)
{
    // Declared before the signals object and so destroyed after it: there is an application to
    // take the request for as long as signals are caught.
    QuitCountingApp app;
    const platform::QuitSignals signals;

    for (auto sig : platform::QuitSignals::signalsCaught)
    {
        // Taken afresh for each signal, so that the check below means exactly one more request for
        // this one.
        const auto before = app.quitRequests;
        std::raise (sig);

        // The handler itself only writes to a pipe: nothing happens until the
        // message loop reads it.
        EXPECT_EQ (app.quitRequests, before) << sig;
        EXPECT_TRUE (test::pumpUntil ([&] { return app.quitRequests == before + 1; }))
            << sig;
    }

    // A burst is one request or a few, never a crash or a lost one.
    for (int i = 0; i < 200; ++i)
        std::raise (platform::QuitSignals::signalsCaught[i % 3]);

    // Still the count from before the burst: raise() has run the handlers, but no message loop has
    // run since to turn them into requests.
    const auto before = app.quitRequests;
    EXPECT_TRUE (test::pumpUntil ([&] { return app.quitRequests > before; }));
}

TEST (QuitSignals, ABrokenPipeDoesNotEndTheProcess)
{
    QuitCountingApp app;
    const platform::QuitSignals signals;

    // A pipe whose reading end is closed is the simplest way to provoke SIGPIPE.
    int fds[2];
    ASSERT_EQ (::pipe (fds), 0);
    ::close (fds[0]);

    const char byte = 'x';
    // Under SIGPIPE's default action the process would end inside this call. Getting -1 and EPIPE
    // back shows that the signal no longer does that.
    EXPECT_EQ (::write (fds[1], &byte, 1), -1);
    EXPECT_EQ (errno, EPIPE);
    ::close (fds[1]);
}

//==============================================================================
class WindowMenuBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useVirtualDisplay();
        window = std::make_unique<juce::DocumentWindow> ("Probe", juce::Colours::black, juce::DocumentWindow::closeButton, true);
        bar = std::make_unique<platform::WindowMenuBar> (*window);
        // The probe listens before the model is installed, so it also hears the change that
        // installing causes.
        model.addListener (&probe);
        platform::MainMenu::setModel (&model);
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse. The model is uninstalled while it still exists, and the bar
        // goes before the window it was built on.
        platform::MainMenu::setModel (nullptr);
        model.removeListener (&probe);
        bar = nullptr;
        window = nullptr;
    }

    QuitCountingApp app;
    DemoMenuBar model;
    ActivationProbe probe;
    std::unique_ptr<juce::DocumentWindow> window;
    std::unique_ptr<platform::WindowMenuBar> bar;
};

TEST_F (WindowMenuBarTest, ShowsTheApplicationMenuFirstThenTheModelsMenus)
{
    EXPECT_NE (window->getMenuBarComponent(), nullptr);
    // The application menu takes index 0 and moves the model's menus up by one: "Time Colour" is 1
    // here but 0 to the model.
    EXPECT_EQ (bar->getMenuBarNames(), juce::StringArray ({ "Probe ", "Time Colour", "Back Colour" }));

    EXPECT_EQ (textsOf (bar->getMenuForIndex (0, "Probe ")), (std::vector<juce::String> { "Hide Probe ", "Quit Probe " }));
    EXPECT_EQ (textsOf (bar->getMenuForIndex (1, "Time Colour")), (std::vector<juce::String> { "Green", "Red", "Blue" }));
    EXPECT_EQ (textsOf (bar->getMenuForIndex (2, "Back Colour")), (std::vector<juce::String> { "Black", "White", "Grey" }));
    // An index past the last menu gives an empty menu.
    EXPECT_TRUE (textsOf (bar->getMenuForIndex (3, "")).empty());

    // The iterator only refers to the menu, so the menu must outlive it.
    const auto applicationMenu = bar->getMenuForIndex (0, "");

    for (juce::PopupMenu::MenuItemIterator it (applicationMenu); it.next();)
    {
        if (it.getItem().itemID == platform::WindowMenuBar::quitItemID)
        {
            EXPECT_EQ (it.getItem().shortcutKeyDescription, platform::WindowMenuBar::quitKey().getTextDescriptionWithIcons());
        }
    }
}

TEST_F (WindowMenuBarTest, ModelSeesOnlyItsOwnIndicesAndIDs)
{
    // Must exist before the first pick, since the model's printed lines are compared at the end.
    const test::CapturedOutput output;

    // Both picks carry ID 2, so only the menu index tells them apart: 1 reaches the model's first
    // menu and 2 its second.
    bar->menuItemSelected (2, 1); // "Red"
    bar->menuItemSelected (2, 2); // "White"
    EXPECT_EQ (model.timeColour, juce::Colours::red);
    EXPECT_EQ (model.backColour, juce::Colours::whitesmoke);

    // The quit item is answered by the bar. The request is counted at once, and the model prints
    // no third line.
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

    // Neither Ctrl+W nor a plain Q is consumed, so both stay available to others; the key and the
    // modifier must both match.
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
    // SetUp has already installed the model, yet nothing is reported until messages are pumped.
    EXPECT_EQ (probe.itemChanges, 0);
    EXPECT_TRUE (test::pumpUntil ([&] { return probe.itemChanges > 0; }));
    // Gives a second notice time to arrive, which the wait above would have missed by stopping at
    // the first.
    test::pumpMessages (100);
    EXPECT_EQ (probe.itemChanges, 1);
}

TEST_F (WindowMenuBarTest, RemovingTheModelLeavesOnlyTheApplicationMenu)
{
    platform::MainMenu::setModel (nullptr);
    EXPECT_EQ (platform::MainMenu::getModel(), nullptr);
    EXPECT_EQ (bar->getMenuBarNames(), juce::StringArray ({ "Probe " }));

    // A pick or an activation that was already on its way reaches nothing.
    bar->menuItemSelected (2, 1);
    bar->handleMenuBarActivate (true);
    // With the model installed, that pick would have made this red.
    EXPECT_EQ (model.timeColour, juce::Colours::forestgreen);
    EXPECT_TRUE (probe.activations.empty());

    // A window opened later picks up whatever is installed then.
    platform::MainMenu::setModel (&model);
    juce::DocumentWindow second ("Second", juce::Colours::black, 0, true);
    platform::WindowMenuBar secondBar (second);
    // The application menu and the model's two, without a further setModel() after the bar was
    // made.
    EXPECT_EQ (secondBar.getMenuBarNames().size(), 3);
}
