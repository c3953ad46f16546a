/*
 * Calls the accessibility interfaces directly with GVariant parameters and compares the printed
 * replies with fixed texts. The fixture puts a small tree of parts on the desktop, and its helpers
 * turn a component into a Node, make the call and own the reply. A test's calls share one
 * AtSpiNodes through an InterfaceContext, so a path in a reply can be compared with one asked for
 * directly. The last test starts the whole application instead and follows the focused state as a
 * menu opens and closes. Results that arrive later are waited for by pumping the message queue.
 */
#include "application/TALVORINApplication.h"
#include "platform/accessibility/AtSpiInterface.h"
#include "support/AccessibleParts.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

using namespace platform::atspi;
using test::Owned;
using test::Part;
using test::SettableValue;

// The interfaces' handlers, called as the objects call them for a live node
// that offers the interface; what goes over the bus (paths, signatures) is in
// AtSpiObjectsTests.cpp.
namespace
{
    /** A node's state set, as GetState answers it. */
    struct States
    {
        // A state's number picks its word by division and its bit by remainder: state 33 is bit 1
        // of words[1]. There are two words, so the number has to be below 64.
        bool has (State s) const noexcept { return (words[(size_t) s / 32] & (1u << (s % 32))) != 0; }
        juce::uint32 words[2] {};
    };

    States stateOf (InterfaceContext& context, const Node& node)
    {
        const Owned reply (accessibleInterface.call (context, node, "GetState", nullptr).value);
        States states;
        GVariant* array = nullptr;
        // The @ hands out the array itself as a new reference, which is why it is unreferenced
        // below. The items point into that array, so they are copied out before it is let go.
        g_variant_get (reply.value, "(@au)", &array);
        gsize count = 0;
        const auto* items = static_cast<const juce::uint32*> (g_variant_get_fixed_array (array, &count, sizeof (juce::uint32)));

        // Words past the second are dropped, and a shorter reply leaves the rest zero, so their
        // states read as not set.
        for (gsize i = 0; i < juce::jmin (count, (gsize) 2); ++i)
            states.words[i] = items[i];

        g_variant_unref (array);
        return states;
    }

    //==============================================================================
    // On the screen at (100, 50):
    // window 300x120
    //   panel at (10, 20), 200x80
    //     text at (5, 10), 100x30
    //     value at (120, 10), 60x20
    //   button at (220, 20), 60x30
    class AtSpiInterfaces : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            nodes.setBusName (":1.7");
            window.setBounds (100, 50, 300, 120);
            panel.setBounds (10, 20, 200, 80);
            text.setBounds (5, 10, 100, 30);
            value.setBounds (120, 10, 60, 20);
            button.setBounds (220, 20, 60, 30);
            window.addAndMakeVisible (panel);
            panel.addAndMakeVisible (text);
            panel.addAndMakeVisible (value);
            window.addAndMakeVisible (button);
            window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            window.setVisible (true);
            // The window reaches its place some time after it is shown, and the screen coordinates
            // expected below count from there. A fatal failure here makes googletest leave out the
            // test body.
            ASSERT_TRUE (test::pumpUntil ([this] { return window.getScreenPosition() == juce::Point<int> (100, 50); }))
                << "the window is at " << window.getScreenPosition().toString();
        }

        // The false says that this is not the application's root. JUCE gives a component a handler
        // only once its window is on the desktop, so addToDesktop() has to come first.
        static Node nodeOf (juce::Component& c) { return { false, c.getAccessibilityHandler() }; }

        Owned ask (const Interface& interface, juce::Component& c, const char* method, GVariant* parameters = nullptr)
        {
            // g_variant_new() returns a floating reference, so the parameters get an owner here
            // for the length of the call. A refused call is expected back as an Owned that tests
            // false.
            const Owned in (parameters);
            return Owned (interface.call (context, nodeOf (c), method, in.value).value);
        }

        Owned property (const Interface& interface, juce::Component& c, const char* name)
        {
            return Owned (interface.getProperty (context, nodeOf (c), name));
        }

        juce::String pathOf (juce::Component& c) { return nodes.pathFor (c.getAccessibilityHandler()); }

        // The context is built from nodes, so nodes is declared first. The parts come last and are
        // thus destroyed first, while nodes still exists, and the children go before the window
        // that shows them.
        AtSpiNodes nodes;
        InterfaceContext context { nodes };
        Part window { "window", Part::Kind::window }, panel { "panel", Part::Kind::panel }, text { "text", Part::Kind::text },
            value { "value", Part::Kind::value }, button { "button", Part::Kind::button };
    };
} // namespace

//==============================================================================
TEST_F (AtSpiInterfaces, EachNodeOffersWhatItsHandlerHas)
{
    // The names are compared joined into one string, so their order counts too. A Node of true and
    // null stands for the application, which has no handler.
    const struct
    {
        const char* what;
        Node node;
        juce::StringArray interfaces;
    } cases[] = {
        { "the application", { true, nullptr }, { interfaceName::accessible, interfaceName::application } },
        { "a window", nodeOf (window), { interfaceName::accessible, interfaceName::component } },
        { "the text", nodeOf (text), { interfaceName::accessible, interfaceName::component, interfaceName::text } },
        { "the value", nodeOf (value), { interfaceName::accessible, interfaceName::component, interfaceName::value } },
        { "the button", nodeOf (button), { interfaceName::accessible, interfaceName::component, interfaceName::action } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (interfacesOf (c.node).joinIntoString (" "), c.interfaces.joinIntoString (" ")) << c.what;

    // The Cache is an object of its own, on no node.
    EXPECT_FALSE (cacheInterface.isOfferedBy ({ true, nullptr }));
    EXPECT_FALSE (cacheInterface.isOfferedBy (nodeOf (window)));

    // Every description parses and is the interface it is named after.
    for (const auto* interface : { &accessibleInterface, &applicationInterface, &componentInterface, &actionInterface, &valueInterface, &textInterface, &cacheInterface })
    {
        auto* info = interfaceInfoOf (*interface);
        ASSERT_NE (info, nullptr) << interface->name;
        EXPECT_STREQ (info->name, interface->name);
    }
}

TEST_F (AtSpiInterfaces, ExtentsInScreenWindowAndParentCoordinates)
{
    using Box = juce::Rectangle<int>;

    // Each place is the sum of the offsets down to the part. The text on the screen is at x = 100
    // + 10 + 5 = 115 and y = 50 + 20 + 10 = 80; in the window the first term falls away, giving
    // (15, 30), and in the panel only (5, 10) is left. The button's parent is the window, so its
    // parent and window places agree.
    const struct
    {
        const char* what;
        juce::Component& part;
        CoordType coordType;
        Box extents;
    } cases[] = {
        { "the text on the screen", text, CoordType::screen, { 115, 80, 100, 30 } },
        { "the text in its window", text, CoordType::window, { 15, 30, 100, 30 } },
        { "the text in its panel", text, CoordType::parent, { 5, 10, 100, 30 } },
        { "the value in its panel", value, CoordType::parent, { 120, 10, 60, 20 } },
        { "the button in its window, its parent", button, CoordType::parent, { 220, 20, 60, 30 } },
        { "the button in its window", button, CoordType::window, { 220, 20, 60, 30 } },
        { "the window on the screen", window, CoordType::screen, { 100, 50, 300, 120 } },
        { "the window in itself", window, CoordType::window, { 0, 0, 300, 120 } },
    };

    for (const auto& c : cases)
    {
        const auto extents = ask (componentInterface, c.part, "GetExtents", g_variant_new ("(u)", (juce::uint32) c.coordType));
        ASSERT_TRUE (extents) << c.what;
        gint32 x = 0, y = 0, w = 0, h = 0;
        // GetExtents wraps its four numbers in a tuple of their own, hence the double brackets;
        // GetPosition below answers two bare numbers.
        g_variant_get (extents.value, "((iiii))", &x, &y, &w, &h);
        EXPECT_EQ (Box (x, y, w, h), c.extents) << c.what;

        const auto position = ask (componentInterface, c.part, "GetPosition", g_variant_new ("(u)", (juce::uint32) c.coordType));
        ASSERT_TRUE (position) << c.what;
        g_variant_get (position.value, "(ii)", &x, &y);
        EXPECT_EQ (juce::Point<int> (x, y), c.extents.getPosition()) << c.what;
    }

    EXPECT_EQ (ask (componentInterface, text, "GetSize").text(), "(100, 30)");
    EXPECT_EQ (ask (componentInterface, window, "GetLayer").text(), "(7,)");
    EXPECT_EQ (ask (componentInterface, text, "GetLayer").text(), "(3,)");
}

TEST_F (AtSpiInterfaces, PointQueriesFindTheNodeThere)
{
    const auto reference = [this] (juce::Component& c) { return "(('" + juce::String (":1.7") + "', '" + pathOf (c) + "'),)"; };
    const auto none = juce::String ("(('', '/org/a11y/atspi/null'),)");

    // Right and bottom edges are outside. The text is 100x30 at (15, 30) in its window, so its
    // last pixel is (15 + 99, 30 + 29) = (114, 59), and y = 60 is already below it. The window's
    // answer is the deepest part at the point: (120, 85) on the screen is (20, 35) in the window,
    // inside both panel and text, and the text is found. At (20, 90) the text has ended, but the
    // panel goes on to y = 99.
    const struct
    {
        const char* what;
        juce::Component& asked;
        int x, y;
        CoordType coordType;
        bool contains;
        juce::String found;
    } cases[] = {
        { "the text's first pixel, on the screen", text, 115, 80, CoordType::screen, true, "" },
        { "just left of it", text, 114, 80, CoordType::screen, false, "" },
        { "its last pixel, in its window", text, 114, 59, CoordType::window, true, "" },
        { "just below it, in its window", text, 15, 60, CoordType::window, false, "" },
        { "its first pixel, in its panel", text, 5, 10, CoordType::parent, true, "" },
        { "the window at the text", window, 120, 85, CoordType::screen, true, reference (text) },
        { "the window at the button, in its own", window, 230, 25, CoordType::window, true, reference (button) },
        { "the window at the panel's empty part", window, 20, 90, CoordType::window, true, reference (panel) },
        { "the window outside itself", window, 99, 49, CoordType::screen, false, none },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ask (componentInterface, c.asked, "Contains", g_variant_new ("(iiu)", c.x, c.y, (juce::uint32) c.coordType)).text(),
                   c.contains ? "(true,)" : "(false,)")
            << c.what;

        if (c.found.isNotEmpty())
        {
            EXPECT_EQ (ask (componentInterface, c.asked, "GetAccessibleAtPoint", g_variant_new ("(iiu)", c.x, c.y, (juce::uint32) c.coordType)).text(), c.found) << c.what;
        }
    }
}

TEST_F (AtSpiInterfaces, ValueReadsAndSetsWithinWhatTheHandlerAllows)
{
    EXPECT_TRUE (valueInterface.isOfferedBy (nodeOf (value)));
    EXPECT_FALSE (valueInterface.isOfferedBy (nodeOf (text)));
    EXPECT_FALSE (valueInterface.isOfferedBy ({ true, nullptr }));

    EXPECT_EQ (property (valueInterface, value, "CurrentValue").text(), "3.0");
    EXPECT_EQ (property (valueInterface, value, "MinimumValue").text(), "0.0");
    EXPECT_EQ (property (valueInterface, value, "MaximumValue").text(), "10.0");
    EXPECT_EQ (property (valueInterface, value, "MinimumIncrement").text(), "0.5");
    EXPECT_EQ (property (valueInterface, value, "Text").text(), "'3.0'");
    EXPECT_FALSE (property (valueInterface, value, "Colour"));

    const Owned seven (g_variant_new_double (7.0));
    EXPECT_TRUE (valueInterface.setProperty (context, nodeOf (value), "CurrentValue", seven.value));
    EXPECT_EQ (property (valueInterface, value, "CurrentValue").text(), "7.0");
    EXPECT_FALSE (valueInterface.setProperty (context, nodeOf (value), "MaximumValue", seven.value));

    // The cast to a reference throws if the part has another kind of value interface. 1.0 lies
    // between 0.0 and 10.0, so only readOnly can stand in its way, and the stored 7.0, read
    // directly from the object, shows that the refused write changed nothing.
    auto& settable = dynamic_cast<SettableValue&> (*value.getAccessibilityHandler()->getValueInterface());
    settable.readOnly = true;
    const Owned one (g_variant_new_double (1.0));
    EXPECT_FALSE (valueInterface.setProperty (context, nodeOf (value), "CurrentValue", one.value));
    EXPECT_EQ (settable.value, 7.0);
}

TEST_F (AtSpiInterfaces, TextPiecesAndOffsetsAtAndPastBothEnds)
{
    // The text is '9:05:03', seven characters at offsets 0 to 6. A range leaves out its end, so 2
    // to 4 gives '05', and an end of -1 means the end of the text. Offsets outside are pulled in,
    // so -5 to 3 becomes 0 to 3, while a range that runs backwards is empty, not swapped. A single
    // character answers its code, 57 for '9', or 0 when the offset is outside. A piece asked for
    // at 7 or at -3 is empty and stands at the nearer end.
    const struct
    {
        const char* method;
        GVariant* parameters;
        // The extents show characters 10 wide and as high as the part. Character 2 thus starts at
        // 5 + 2 * 10 = 25 in the panel, 35 in the window and 135 on the screen. Points go the
        // other way, rounded down: 137 - 115 = 22 falls in character 2, and 47 - 15 = 32 in
        // character 3.
        const char* reply;
    } cases[] = {
        { "GetText", g_variant_new ("(ii)", 0, -1), "('9:05:03',)" },
        { "GetText", g_variant_new ("(ii)", 2, 4), "('05',)" },
        { "GetText", g_variant_new ("(ii)", -5, 3), "('9:0',)" },
        { "GetText", g_variant_new ("(ii)", 5, 100), "('03',)" },
        { "GetText", g_variant_new ("(ii)", 7, 7), "('',)" },
        { "GetText", g_variant_new ("(ii)", 6, 2), "('',)" },
        { "GetCharacterAtOffset", g_variant_new ("(i)", 0), "(57,)" },
        { "GetCharacterAtOffset", g_variant_new ("(i)", 6), "(51,)" },
        { "GetCharacterAtOffset", g_variant_new ("(i)", 7), "(0,)" },
        { "GetCharacterAtOffset", g_variant_new ("(i)", -1), "(0,)" },
        { "GetTextAtOffset", g_variant_new ("(iu)", 3, (juce::uint32) TextBoundary::character), "('5', 3, 4)" },
        { "GetTextAtOffset", g_variant_new ("(iu)", 3, (juce::uint32) TextBoundary::lineStart), "('9:05:03', 0, 7)" },
        { "GetTextAtOffset", g_variant_new ("(iu)", 7, (juce::uint32) TextBoundary::wordStart), "('', 7, 7)" },
        { "GetTextAtOffset", g_variant_new ("(iu)", -3, (juce::uint32) TextBoundary::character), "('', 0, 0)" },
        { "GetStringAtOffset", g_variant_new ("(iu)", 3, (juce::uint32) TextGranularity::word), "('9:05:03', 0, 7)" },
        { "GetStringAtOffset", g_variant_new ("(iu)", 0, (juce::uint32) TextGranularity::character), "('9', 0, 1)" },
        { "GetNSelections", nullptr, "(0,)" },
        { "GetAttributeRun", g_variant_new ("(ib)", 2, TRUE), "({}, 0, 7)" },
        { "GetCharacterExtents", g_variant_new ("(iu)", 2, (juce::uint32) CoordType::screen), "(135, 80, 10, 30)" },
        { "GetCharacterExtents", g_variant_new ("(iu)", 2, (juce::uint32) CoordType::window), "(35, 30, 10, 30)" },
        { "GetCharacterExtents", g_variant_new ("(iu)", 2, (juce::uint32) CoordType::parent), "(25, 10, 10, 30)" },
        { "GetRangeExtents", g_variant_new ("(iiu)", 1, 4, (juce::uint32) CoordType::screen), "(125, 80, 30, 30)" },
        { "GetOffsetAtPoint", g_variant_new ("(iiu)", 137, 85, (juce::uint32) CoordType::screen), "(2,)" },
        { "GetOffsetAtPoint", g_variant_new ("(iiu)", 47, 35, (juce::uint32) CoordType::window), "(3,)" },
        { "GetOffsetAtPoint", g_variant_new ("(iiu)", 65, 15, (juce::uint32) CoordType::parent), "(6,)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ask (textInterface, text, c.method, c.parameters).text(), c.reply) << c.method;

    EXPECT_EQ (property (textInterface, text, "CharacterCount").text(), "7");
    EXPECT_EQ (property (textInterface, text, "CaretOffset").text(), "0");
    EXPECT_FALSE (ask (textInterface, text, "SetCaretOffset", g_variant_new ("(i)", 2))) << "not offered";
}

TEST_F (AtSpiInterfaces, ActionsAreNumberedAndDoneFromTheMessageQueue)
{
    EXPECT_TRUE (actionInterface.isOfferedBy (nodeOf (button)));
    EXPECT_FALSE (actionInterface.isOfferedBy (nodeOf (text)));

    EXPECT_EQ (property (actionInterface, button, "NActions").text(), "1");
    EXPECT_EQ (ask (actionInterface, button, "GetActions").text(), "([('click', 'Clicks the button', '')],)");
    EXPECT_EQ (ask (actionInterface, button, "GetName", g_variant_new ("(i)", 0)).text(), "('click',)");
    EXPECT_EQ (ask (actionInterface, button, "GetDescription", g_variant_new ("(i)", 0)).text(), "('Clicks the button',)");
    EXPECT_EQ (ask (actionInterface, button, "GetKeyBinding", g_variant_new ("(i)", 0)).text(), "('',)");

    // With one action, 0 is the only index. 1 is the first past it, and the largest and smallest
    // int would show up arithmetic on the index that overflows. DoAction must refuse too, or it
    // would promise a press that never comes.
    for (auto index : { -1, 1, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() })
    {
        EXPECT_FALSE (ask (actionInterface, button, "GetName", g_variant_new ("(i)", index))) << index;
        EXPECT_FALSE (ask (actionInterface, button, "DoAction", g_variant_new ("(i)", index))) << index;
    }

    // The reply only says that the press is queued. It happens when the message loop runs, so
    // presses stays 0 until the queue is pumped.
    EXPECT_EQ (ask (actionInterface, button, "DoAction", g_variant_new ("(i)", 0)).text(), "(true,)");
    EXPECT_EQ (button.presses, 0) << "answered before it is done";
    EXPECT_TRUE (test::pumpUntil ([this] { return button.presses == 1; }));

    // Asked, then the button goes before the queue gets to it: nothing is done.
    ask (actionInterface, button, "DoAction", g_variant_new ("(i)", 0));
    // Forgetting the handler is what the queued press has to notice. The component itself stays
    // alive, so a press that got through would still be counted. Nothing can be waited for when
    // nothing should happen, so the queue is then run for a fixed time.
    nodes.forget (button.getAccessibilityHandler());
    test::pumpMessages (100);
    EXPECT_EQ (button.presses, 1);
}

// The framework's menu item keeps its shortcut to itself: the key binding
// comes from the menus, asked by the item's title, and only a menu item's
// press has one.
TEST_F (AtSpiInterfaces, MenuItemsGiveTheirShortcutAsGtksMenuItemsDo)
{
    Part menu { "menu", Part::Kind::window }, quit { "Quit ", Part::Kind::menuItem }, hide { "Hide ", Part::Kind::menuItem };
    menu.setBounds (100, 300, 200, 60);
    quit.setBounds (0, 0, 200, 30);
    hide.setBounds (0, 30, 200, 30);
    menu.addAndMakeVisible (quit);
    menu.addAndMakeVisible (hide);
    menu.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    menu.setVisible (true);

    const auto keyBindingOf = [this] (juce::Component& c) { return ask (actionInterface, c, "GetKeyBinding", g_variant_new ("(i)", 0)).text(); };
    EXPECT_EQ (keyBindingOf (quit), "('',)") << "nobody said where shortcuts come from";

    juce::StringArray asked;
    context.menuShortcutOf = [&asked] (const juce::String& title) {
        asked.add (title);
        // The button's title gets a shortcut as well, so that its empty binding below can only
        // come from its not being a menu item. A default KeyPress is invalid and means no
        // shortcut.
        return title == "Quit " || title == "button" ? juce::KeyPress ('q', juce::ModifierKeys::ctrlModifier, 0) : juce::KeyPress();
    };

    EXPECT_EQ (keyBindingOf (quit), "(';;<Control>q',)");
    EXPECT_EQ (keyBindingOf (hide), "('',)") << "an item without a shortcut";
    EXPECT_EQ (keyBindingOf (button), "('',)") << "not a menu item, whatever its title";
    // The button is missing because its title was never looked up. The check stands before the
    // calls below, as GetActions needs the binding again and could add a third title.
    EXPECT_EQ (asked, juce::StringArray ({ "Quit ", "Hide " }));

    EXPECT_EQ (ask (actionInterface, quit, "GetDescription", g_variant_new ("(i)", 0)).text(), "('Clicks the menu item',)");
    EXPECT_EQ (ask (actionInterface, quit, "GetActions").text(), "([('click', 'Clicks the menu item', ';;<Control>q')],)");
}

TEST_F (AtSpiInterfaces, AccessibleNamesTheTreeAndTheRoles)
{
    EXPECT_EQ (ask (accessibleInterface, window, "GetChildren").text(), "([('" + juce::String (":1.7") + "', '" + pathOf (panel) + "'), (':1.7', '" + pathOf (button) + "')],)");
    EXPECT_EQ (ask (accessibleInterface, panel, "GetChildAtIndex", g_variant_new ("(i)", 1)).text(), "((':1.7', '" + pathOf (value) + "'),)");
    // The panel's two children are 0 and 1. Asking past either end answers the null reference,
    // unlike an action's index, where the call itself is refused.
    EXPECT_EQ (ask (accessibleInterface, panel, "GetChildAtIndex", g_variant_new ("(i)", 2)).text(), "(('', '/org/a11y/atspi/null'),)");
    EXPECT_EQ (ask (accessibleInterface, panel, "GetChildAtIndex", g_variant_new ("(i)", -1)).text(), "(('', '/org/a11y/atspi/null'),)");
    EXPECT_EQ (ask (accessibleInterface, button, "GetIndexInParent").text(), "(1,)");
    EXPECT_EQ (ask (accessibleInterface, value, "GetRole").text(), "(51,)");
    EXPECT_EQ (ask (accessibleInterface, value, "GetRoleName").text(), "('slider',)");
    EXPECT_EQ (ask (accessibleInterface, panel, "GetRoleName").text(), "('panel',)");
    EXPECT_EQ (property (accessibleInterface, text, "Name").text(), "'text'");
    // A property is the bare value, so the reference has no outer tuple round it as a method's
    // reply does.
    EXPECT_EQ (property (accessibleInterface, text, "Parent").text(), "(':1.7', '" + pathOf (panel) + "')");
    EXPECT_EQ (property (accessibleInterface, panel, "ChildCount").text(), "2");
    EXPECT_FALSE (property (accessibleInterface, text, "Colour"));
    EXPECT_FALSE (ask (accessibleInterface, text, "GetColour"));

    const auto states = stateOf (context, nodeOf (text));
    EXPECT_TRUE (states.has (singleLine)) << "a text of no line break";
    EXPECT_TRUE (states.has (readOnly));
    EXPECT_FALSE (states.has (focused));
}

//==============================================================================
// One node is focused at a time: the frame while its window is active and
// nothing has the framework's focus; what the open menu's window has focused
// while a menu of its bar is open (the frame is not focused beside it); the
// frame again after Escape closes it.
TEST (AtSpiFocus, OneNodeIsFocusedWhileAMenuIsOpenAndTheFrameAfterEscape)
{
    TALVORINApplication app;
    app.initialise ({});
    auto* window = app.getMainWindow();
    ASSERT_NE (window, nullptr);
    AtSpiNodes nodes;
    InterfaceContext context { nodes };
    const Node frame { false, window->getAccessibilityHandler() };
    EXPECT_EQ (nodes.nameOf ({ true, nullptr }), "TALVORIN ") << "the application's name";

    window->toFront (true);
    // Focus comes from the window system some time after toFront(), so the states are read only
    // once the peer reports it.
    ASSERT_TRUE (test::pumpUntil ([&] { return window->getPeer() != nullptr && window->getPeer()->isFocused(); })) << "the window never took the focus";
    EXPECT_TRUE (stateOf (context, frame).has (active));
    EXPECT_TRUE (stateOf (context, frame).has (focused)) << "active, nothing in it focused";

    auto* bar = dynamic_cast<juce::MenuBarComponent*> (window->getMenuBarComponent());
    ASSERT_NE (bar, nullptr);
    // A popup menu is modal while it is open, so the front modal component stands for the open
    // menu, and null for none.
    const auto openMenu = [] { return juce::ModalComponentManager::getInstance()->getModalComponent (0); };
    bar->showMenu (1);
    ASSERT_TRUE (test::pumpUntil ([&] { return openMenu() != nullptr; })) << "no menu opened";
    test::pumpMessages (100);
    // On a bare X server the menu's window takes the input focus; a window
    // manager leaves it with the frame, as here.
    window->getPeer()->grabFocus();
    ASSERT_TRUE (test::pumpUntil ([&] { return window->getPeer()->isFocused(); })) << "the window never took the focus back";
    ASSERT_NE (openMenu(), nullptr) << "the menu closed as the window took the focus";
    // With true, hasFocus() counts the handler's children as well. Nothing in the window has
    // JUCE's focus, so the owner found next has to come from elsewhere, the menu.
    EXPECT_FALSE (window->getAccessibilityHandler()->hasFocus (true)) << "something in the window has the focus";
    auto* owner = AtSpiTree::focusOwner();
    ASSERT_NE (owner, nullptr);
    EXPECT_NE (owner, window->getAccessibilityHandler()) << "the frame stands for the focus beside the menu";
    EXPECT_TRUE (stateOf (context, { false, owner }).has (focused));
    EXPECT_FALSE (stateOf (context, frame).has (focused)) << "while the menu is open";

    // The key is given to the frame's peer, which has the input focus. JUCE passes a key on to the
    // modal component when one blocks the window, so Escape reaches the menu.
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (test::pumpUntil ([&] { return openMenu() == nullptr; })) << "Escape left the menu open";
    test::pumpMessages (100);
    EXPECT_TRUE (stateOf (context, frame).has (focused)) << "after Escape";

    app.shutdown();
}
