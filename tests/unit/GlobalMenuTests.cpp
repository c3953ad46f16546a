#include "application/TALVORINApplication.h"
#include "clock/DemoMenuBar.h"
#include "clock/MainComponent.h"
#include "platform/menus/GlobalMenu.h"
#include "platform/menus/MenuBarSwap.h"
#include "support/CapturedOutput.h"
#include "support/MessagePump.h"
#include "support/PointerInput.h"
#include "support/PrivateSessionBus.h"
#include "support/X11Properties.h"

#include <gtest/gtest.h>
#include <set>

using platform::GlobalMenu;

//==============================================================================
namespace
{
    // Every size the window takes, each of which the server is asked for.
    struct SizeLog final : public juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component& c, bool, bool wasResized) override
        {
            if (wasResized)
                sizes.insert (c.getWidth() * 10000 + c.getHeight());
        }

        std::set<int> sizes;
    };
} // namespace

// The real app's window on a private bus with a stand-in registrar.
class GlobalMenuBusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (bus.isRunning());
        registrar = std::make_unique<test::FakeRegistrar> (bus.getAddress());
    }

    void TearDown() override
    {
        app.shutdown();
        registrar = nullptr;
    }

    void start()
    {
        app.initialise ({});
        window = app.getMainWindow();
        ASSERT_NE (window, nullptr);
        face = dynamic_cast<MainComponent*> (window->getContentComponent());
        ASSERT_NE (face, nullptr);
    }

    juce::uint32 windowId() const
    {
        return static_cast<juce::uint32> ((juce::pointer_sized_uint) window->getPeer()->getNativeHandle());
    }

    static const test::FakeRegistrar::Item* find (const test::FakeRegistrar::Item& menu, const juce::String& label)
    {
        for (const auto& item : menu.children)
            if (item.label == label)
                return &item;

        return nullptr;
    }

    static juce::StringArray labels (const test::FakeRegistrar::Item& menu)
    {
        juce::StringArray result;

        for (const auto& item : menu.children)
            result.add (item.label);

        return result;
    }

    test::PrivateSessionBus bus;
    std::unique_ptr<test::FakeRegistrar> registrar;
    TALVORINApplication app;
    TALVORINApplication::MainWindow* window = nullptr;
    MainComponent* face = nullptr;
};

TEST_F (GlobalMenuBusTest, ABusWithoutARegistrarKeepsTheWindowsBarAndStartsNone)
{
    start();

    // The bus could start the real registrar by activation (it is installed for
    // these tests); a registrar nobody shows would hide the bar for nothing.
    test::pumpMessages (1000);
    EXPECT_NE (window->getMenuBarComponent(), nullptr);
    EXPECT_FALSE (registrar->nameHasOwner ("com.canonical.AppMenu.Registrar"));
    EXPECT_TRUE (registrar->registrations.empty());
}

TEST_F (GlobalMenuBusTest, TheMenusMoveToTheRegistrarsBarAndBackAsItComesAndGoes)
{
    start();
    const auto faceSize = face->getBounds().getWidth() * 1000 + face->getBounds().getHeight();
    const auto withBar = window->getBounds();
    SizeLog sizeLog;
    window->addComponentListener (&sizeLog);

    // The name first, the object a moment later, as appmenu-registrar does:
    // the first registrations are refused and must be tried again.
    registrar->ownName();
    test::pumpMessages (300);
    registrar->exportObject();

    ASSERT_TRUE (test::pumpUntil ([&] { return ! registrar->registrations.empty() && window->getMenuBarComponent() == nullptr; }));
    EXPECT_EQ (registrar->registrations.back().windowId, windowId());
    EXPECT_EQ (registrar->registrations.back().path, "/MenuBar");

    // The window is the title bar and the face, the face unchanged, and stays centred.
    EXPECT_EQ (face->getWidth() * 1000 + face->getHeight(), faceSize);
    EXPECT_EQ (window->getHeight(), withBar.getHeight() - juce::LookAndFeel::getDefaultLookAndFeel().getDefaultMenuBarHeight());
    EXPECT_NEAR (window->getBounds().getCentreY(), withBar.getCentreY(), 1);

    // Straight there: a face grown into the bar's place on the way would be a
    // size a window manager may apply last.
    const auto barHeight = juce::LookAndFeel::getDefaultLookAndFeel().getDefaultMenuBarHeight();
    EXPECT_EQ (sizeLog.sizes, (std::set<int> { withBar.getWidth() * 10000 + withBar.getHeight() - barHeight }));

    // A window manager answering an older request last reports the size with
    // the bar: the framework takes it, and the layout is put back.
    test::resizeFromOutside (*window, withBar.getWidth(), withBar.getHeight());
    test::pumpMessages (300);
    EXPECT_EQ (face->getWidth() * 1000 + face->getHeight(), faceSize);
    EXPECT_EQ (window->getHeight(), withBar.getHeight() - barHeight);

    EXPECT_EQ (test::readStringProperty (*window, "_KDE_NET_WM_APPMENU_SERVICE_NAME"), registrar->registrations.back().sender);
    EXPECT_EQ (test::readStringProperty (*window, "_KDE_NET_WM_APPMENU_OBJECT_PATH"), "/MenuBar");

    // The whole bar as the window showed it, the application menu first.
    const auto layout = registrar->readLayout();
    EXPECT_EQ (labels (layout), juce::StringArray ({ "TALVORIN ", "Time Colour", "Back Colour" }));
    ASSERT_EQ (layout.children.size(), 3u);
    EXPECT_EQ (labels (layout.children[0]), juce::StringArray ({ "Hide TALVORIN ", "Quit TALVORIN " }));
    EXPECT_EQ (layout.children[0].children[1].shortcut, juce::StringArray ({ "Control", "q" }));
    EXPECT_EQ (labels (layout.children[1]), juce::StringArray ({ "Green", "Red", "Blue" }));
    EXPECT_EQ (labels (layout.children[2]), juce::StringArray ({ "Black", "White", "Grey" }));

    for (const auto& menu : layout.children)
        for (const auto& item : menu.children)
            EXPECT_FALSE (item.toggled) << item.label;

    // A use of the panel's menus: a preload first, which the clock does not
    // take for one; then a menu opened, an item picked, the menu left.
    const test::CapturedOutput output;

    for (const auto& menu : layout.children)
        ASSERT_TRUE (registrar->sendEvent (menu.id, "opened"));

    test::pumpMessages (400);
    EXPECT_EQ (output.text(), "");

    ASSERT_TRUE (registrar->sendEvent (layout.children[1].id, "opened"));
    ASSERT_TRUE (test::pumpUntil ([&] { return output.text() == "Menu bar activated\n"; }));

    const auto* red = find (layout.children[1], "Red");
    ASSERT_NE (red, nullptr);
    ASSERT_TRUE (registrar->sendEvent (red->id, "clicked"));
    ASSERT_TRUE (registrar->sendEvent (layout.children[1].id, "closed"));
    ASSERT_TRUE (test::pumpUntil ([&] { return output.text() == "Menu bar activated\nMenu item with ID 2 selected\nMenu bar deactivated\n"; }))
        << output.text();
    EXPECT_EQ (face->getMenuBar().timeColour, juce::Colours::red);

    // A new native window (always-on-top changed) is registered again.
    const auto firstId = windowId();
    window->setAlwaysOnTop (false);
    window->setAlwaysOnTop (true);
    ASSERT_NE (windowId(), firstId);
    ASSERT_TRUE (test::pumpUntil ([&] { return registrar->registrations.back().windowId == windowId(); }));
    EXPECT_EQ (test::readStringProperty (*window, "_KDE_NET_WM_APPMENU_OBJECT_PATH"), "/MenuBar");
    EXPECT_EQ (window->getMenuBarComponent(), nullptr);

    // The registrar gone: the window's own bar is back, the face as it was.
    registrar->releaseName();
    ASSERT_TRUE (test::pumpUntil ([&] { return window->getMenuBarComponent() != nullptr; }));
    EXPECT_EQ (face->getWidth() * 1000 + face->getHeight(), faceSize);
    EXPECT_EQ (window->getHeight(), withBar.getHeight());
    EXPECT_EQ (sizeLog.sizes, (std::set<int> { withBar.getWidth() * 10000 + withBar.getHeight() - barHeight, withBar.getWidth() * 10000 + withBar.getHeight() }));

    // And back to a registrar, this time vala-panel's, whose applet draws an
    // application menu of its own: the clock leaves its own out.
    const auto before = registrar->registrations.size();
    registrar->ownName (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return registrar->registrations.size() > before && window->getMenuBarComponent() == nullptr; }));
    EXPECT_EQ (labels (registrar->readLayout()), juce::StringArray ({ "Time Colour", "Back Colour" }));
    window->removeComponentListener (&sizeLog);
}

// Plasma's applet looks a window's menus up as it becomes active, which kwin
// does at the first map: a registrar already there is seen before the window
// is shown, and the window carries its menus' address from the start.
TEST_F (GlobalMenuBusTest, AWindowOpenedWithARegistrarThereCarriesItsMenusFromItsFirstMap)
{
    registrar->ownName();
    registrar->exportObject();
    start();

    EXPECT_FALSE (test::readStringProperty (*window, "_KDE_NET_WM_APPMENU_SERVICE_NAME").isEmpty());
    EXPECT_EQ (test::readStringProperty (*window, "_KDE_NET_WM_APPMENU_OBJECT_PATH"), "/MenuBar");

    ASSERT_TRUE (test::pumpUntil ([&] { return ! registrar->registrations.empty() && window->getMenuBarComponent() == nullptr; }));
    EXPECT_EQ (test::readStringProperty (*window, "_KDE_NET_WM_APPMENU_SERVICE_NAME"), registrar->registrations.back().sender);
    EXPECT_EQ (registrar->readLayout().children.size(), 3u);
}

// F10 (or a tap of Alt) with the menus in the panel: the panel is asked to open
// the first of them; where it does not say it opened one, the menu opens under
// the title bar, headed by its title, since every menu opens at that place.
TEST_F (GlobalMenuBusTest, KeysAskThePanelToOpenTheFirstMenuAndOpenItUnderTheTitleBarWhereItDoesNot)
{
    registrar->ownName();
    registrar->exportObject();
    start();
    ASSERT_TRUE (test::pumpUntil ([&] { return window->getMenuBarComponent() == nullptr; }));
    const auto layout = registrar->readLayout();
    ASSERT_FALSE (layout.children.empty());
    const auto first = layout.children[0].id;
    auto& modal = *juce::ModalComponentManager::getInstance();

    {
        // A panel that does nothing with the request.
        const test::CapturedOutput output;
        window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::F10Key));
        ASSERT_TRUE (test::pumpUntil ([&] { return ! registrar->activationRequests.empty(); }));
        EXPECT_EQ (registrar->activationRequests, std::vector<int> { first });
        ASSERT_TRUE (test::pumpUntil ([&] { return modal.getNumModalComponents() > 0; }));

        juce::StringArray titles;
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
            {
                if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle().isNotEmpty())
                    titles.add (handler->getTitle());

                collect (*child);
            }
        };
        collect (*modal.getModalComponent (0));
        EXPECT_EQ (titles.joinIntoString ("|"), "TALVORIN |Hide TALVORIN |Quit TALVORIN ") << "the popup's items, its title first";
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (test::pumpUntil ([&] { return output.text() == "Menu bar activated\nMenu bar deactivated\n"; })) << output.text();
    }

    {
        // A panel that opens its menu: nothing opens under the title bar, and
        // the panel's events make the one use.
        const test::CapturedOutput output;
        window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::F10Key));
        ASSERT_TRUE (test::pumpUntil ([&] { return registrar->activationRequests.size() == 2; }));
        ASSERT_TRUE (registrar->sendEvent (first, "opened"));
        test::pumpMessages (2 * GlobalMenu::panelAnswerMs);
        EXPECT_EQ (modal.getNumModalComponents(), 0);
        ASSERT_TRUE (registrar->sendEvent (first, "closed"));
        EXPECT_TRUE (test::pumpUntil ([&] { return output.text() == "Menu bar activated\nMenu bar deactivated\n"; })) << output.text();
    }
}

// For a moment after the bar goes or comes back, a window manager's late
// report of an older size is answered by laying the window out again; the
// user's own drag of the grip in that moment is a size the window asked for,
// and stays.
TEST_F (GlobalMenuBusTest, AGripDragRightAfterTheBarsSwapIsTheUsersToKeep)
{
    registrar->ownName();
    registrar->exportObject();
    start();
    ASSERT_TRUE (test::pumpUntil ([&] { return window->getMenuBarComponent() == nullptr; }));

    registrar->releaseName();
    ASSERT_TRUE (test::pumpUntil ([&] { return window->getMenuBarComponent() != nullptr; }));

    const auto before = window->getScreenBounds();
    const auto grip = before.getBottomRight() - juce::Point<int> (5, 5);
    test::dragPointer (grip, grip + juce::Point<int> (100, 25));
    test::pumpMessages (300);
    EXPECT_GE (window->getWidth(), before.getWidth() + 80) << "the window after the drag: " << window->getBounds().toString();
    EXPECT_EQ (face->getWidth(), window->getWidth() - (before.getWidth() - 400)) << "the face follows the window";
}

// A slow window manager (a compositor busy at start-up, a remote display)
// answers an older request well after the bar went: the size with the bar,
// reported half a second late, is still undone, the face keeping its size;
// a size reported once the moment is over is the window manager's say, and
// the face follows it.
TEST_F (GlobalMenuBusTest, ASlowWindowManagersLateSizeIsUndoneUntilTheMomentAfterTheSwapIsOver)
{
    start();
    const auto withBar = window->getBounds();
    const auto faceSize = face->getBounds().withZeroOrigin();
    const auto barHeight = juce::LookAndFeel::getDefaultLookAndFeel().getDefaultMenuBarHeight();

    registrar->ownName();
    registrar->exportObject();
    ASSERT_TRUE (test::pumpUntil ([&] { return window->getMenuBarComponent() == nullptr; }));
    const auto swappedAt = juce::Time::getMillisecondCounter();

    // Late: a prompt window manager answers within a tenth of a second.
    constexpr juce::uint32 lateMs = 500;
    test::pumpMessages ((int) lateMs);
    test::resizeFromOutside (*window, withBar.getWidth(), withBar.getHeight());
    test::pumpMessages (300);
    ASSERT_LT (juce::Time::getMillisecondCounter() - swappedAt, platform::MenuBarSwap::lateAnswerMs) << "the machine was too slow for the case";
    EXPECT_EQ (face->getBounds().withZeroOrigin(), faceSize) << "the late size was kept: " << window->getBounds().toString();
    EXPECT_EQ (window->getHeight(), withBar.getHeight() - barHeight);

    // Past the moment: the size stays, and the face fits the window.
    test::pumpMessages ((int) (platform::MenuBarSwap::lateAnswerMs - (juce::Time::getMillisecondCounter() - swappedAt)) + 100);
    test::resizeFromOutside (*window, withBar.getWidth(), withBar.getHeight());
    EXPECT_TRUE (test::pumpUntil ([&] { return window->getHeight() == withBar.getHeight(); })) << window->getBounds().toString();
    EXPECT_EQ (face->getHeight(), faceSize.getHeight() + barHeight);
}
