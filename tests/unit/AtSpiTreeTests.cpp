/*
 * Checks the tree that readers are given, which differs from the component tree: parts without a
 * role are passed over, and a popup, though a desktop window of its own, hangs from the menu bar
 * entry it touches. Children, parents, indexes and hits at a point have to agree on that shape.
 * The tree is asked through static functions, so what a test changes is the components themselves,
 * whose positions decide the answers.
 */
#include "platform/accessibility/AtSpiNodes.h"
#include "platform/accessibility/AtSpiTree.h"
#include "support/TreeWindow.h"

#include <gtest/gtest.h>

using platform::atspi::AtSpiNodes;
using platform::atspi::AtSpiTree;
using platform::atspi::Node;

//==============================================================================
TEST (AtSpiTree, TheTreeShowsTheMenuBarAndSkipsWhatHasNoRole)
{
    test::TreeWindow window;
    auto& top = window.handler (window.top);

    // A node is written as a root flag and a handler: { true, nullptr } is the application, and
    // all others carry false and their handler.
    const auto children = AtSpiTree::childrenOf ({ false, &top });
    // The order counts too, as indexInParent is measured by it: the bar is second and so has index
    // 1.
    const std::vector<juce::AccessibilityHandler*> expected { &window.handler (window.button), &window.handler (window.bar), &window.handler (window.loose) };
    EXPECT_EQ (children, expected);

    const auto topLevels = AtSpiTree::topLevels();
    // Only looked for among the top levels, since the test does not rely on being the only window.
    EXPECT_NE (std::find (topLevels.begin(), topLevels.end(), &top), topLevels.end());

    // The button's parent is the window, past the plain component.
    EXPECT_EQ (AtSpiTree::parentOf ({ false, &window.handler (window.button) }).handler, &top);
    EXPECT_TRUE (AtSpiTree::parentOf ({ false, &top }).isRoot);
    EXPECT_EQ (AtSpiTree::indexInParent ({ false, &window.handler (window.bar) }), 1);
    // The application has no parent to be counted in.
    EXPECT_EQ (AtSpiTree::indexInParent ({ true, nullptr }), -1);

    // A bar's entries are menus; a menu item elsewhere stays one.
    EXPECT_EQ (AtSpiTree::roleOf ({ false, &window.handler (window.entry) }), platform::atspi::Role::menu);
    EXPECT_EQ (AtSpiTree::roleOf ({ false, &window.handler (window.loose) }), platform::atspi::Role::menuItem);
    EXPECT_EQ (AtSpiTree::roleOf ({ true, nullptr }), platform::atspi::Role::application);
    EXPECT_TRUE (AtSpiTree::isTopLevel (top));
    EXPECT_FALSE (AtSpiTree::isTopLevel (window.handler (window.button)));
}

TEST (AtSpiTree, APopupHangsFromTheEntryItIsPlacedUnder)
{
    const juce::Rectangle<int> entry (100, 50, 60, 20);

    // The entry reaches from y = 50 to 70 and starts at x = 100. A popup below it has its top at
    // 70, and one above it its bottom there: -30 + 80 = 50. The one that does not touch ends at 0
    // + 40 = 40, ten pixels short, and the next entry's starts at 160, sixty to the right.
    const struct
    {
        const char* what;
        juce::Rectangle<int> popup;
        bool hangs;
    } cases[] = {
        { "right under it, its left side aligned", { 100, 70, 120, 80 }, true },
        { "a pixel off either way (rounding)", { 101, 71, 120, 80 }, true },
        { "right over it (no room below)", { 100, -30, 120, 80 }, true },
        { "under the next entry", { 160, 70, 120, 80 }, false },
        { "under it but far below", { 100, 90, 120, 80 }, false },
        { "shifted left, off its left side", { 80, 70, 120, 80 }, false },
        { "over it, not touching", { 100, 0, 120, 40 }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AtSpiTree::hangsFrom (c.popup, entry), c.hangs) << c.what;

    // Left side and bottom would both match at 0, so the missing size alone has to rule it out.
    EXPECT_FALSE (AtSpiTree::hangsFrom ({ 0, 0, 50, 50 }, {})) << "an entry of no size";
}

TEST (AtSpiTree, APopupUnderABarEntryIsTheEntrysChildAndNamedAfterIt)
{
    test::TreeWindow window;
    window.bar.setBounds (0, 0, 150, 20);
    window.entry.setBounds (5, 0, 30, 20);
    AtSpiNodes nodes;
    auto& entry = window.handler (window.entry);

    test::RolePart popup { "", juce::AccessibilityRole::popupMenu };
    // Screen coordinates, because the popup goes on the desktop and has no parent to be placed in.
    const auto under = window.entry.getScreenBounds();
    popup.setBounds (under.getX(), under.getBottom(), 60, 40);
    popup.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    popup.setVisible (true);
    auto* popupHandler = popup.getAccessibilityHandler();

    // The link has to hold from both ends: the popup finds its entry, and the entry lists the
    // popup as its child at index 0.
    EXPECT_EQ (AtSpiTree::entryOwning (*popupHandler), &entry);
    EXPECT_EQ (AtSpiTree::popupOf (entry), popupHandler);
    EXPECT_EQ (AtSpiTree::childrenOf ({ false, &entry }), std::vector<juce::AccessibilityHandler*> { popupHandler });
    EXPECT_EQ (AtSpiTree::parentOf ({ false, popupHandler }).handler, &entry);
    EXPECT_EQ (AtSpiTree::indexInParent ({ false, popupHandler }), 0);
    EXPECT_EQ (nodes.nameOf ({ false, popupHandler }), "entry");

    // Being the entry's child, the popup must not appear a second time among the application's.
    const auto topLevel = AtSpiTree::childrenOf ({ true, nullptr });
    EXPECT_EQ (std::count (topLevel.begin(), topLevel.end(), popupHandler), 0);

    // Elsewhere it is a window of the application's.
    popup.setTopLeftPosition (under.getX() + 100, under.getBottom() + 100);
    // Nothing but the position has changed, so the link is worked out from where the two are when
    // asked.
    EXPECT_EQ (AtSpiTree::entryOwning (*popupHandler), nullptr);
    EXPECT_TRUE (AtSpiTree::childrenOf ({ false, &entry }).empty());
    EXPECT_TRUE (AtSpiTree::parentOf ({ false, popupHandler }).isRoot);
}

TEST (AtSpiTree, APointFindsTheDeepestNodeAClickThereWouldReach)
{
    test::TreeWindow window;
    window.plain.setBounds (0, 30, 60, 40);
    // In the plain component's coordinates, so the button fills it and every point on the plain
    // component is also on the button.
    window.button.setBounds (0, 0, 60, 40);
    window.bar.setBounds (0, 0, 150, 20);
    window.entry.setBounds (5, 0, 30, 20);
    window.hidden.setBounds (120, 60, 20, 20);
    // No size, so it cannot be hit in place of the parts under test.
    window.loose.setBounds (0, 0, 0, 0);
    auto& top = window.handler (window.top);
    auto& bar = window.handler (window.bar);

    const auto centreOf = [] (juce::Component& c) { return c.getScreenBounds().getCentre(); };

    // Through the plain component the readers are not given.
    EXPECT_EQ (AtSpiTree::childAt ({ false, &top }, centreOf (window.button)), &window.handler (window.button));
    EXPECT_EQ (AtSpiTree::childAt ({ false, &top }, centreOf (window.entry)), &window.handler (window.entry));
    // The bar is 150 wide, so its centre plus 40 lies at x = 115, well past the entry, which ends
    // at 35. The bar itself is the deepest node there.
    EXPECT_EQ (AtSpiTree::childAt ({ false, &top }, window.bar.getScreenBounds().getCentre() + juce::Point<int> (40, 0)), &bar);
    EXPECT_EQ (AtSpiTree::childAt ({ false, &bar }, centreOf (window.entry)), &window.handler (window.entry));
    // A part readers are not given, and the window's own area: nothing.
    EXPECT_EQ (AtSpiTree::childAt ({ false, &top }, centreOf (window.hidden)), nullptr);
    EXPECT_EQ (AtSpiTree::childAt ({ false, &top }, window.top.getScreenBounds().getBottomRight() - juce::Point<int> (30, 2)), nullptr);

    // A bar that takes the clicks itself: its entries found by where they are.
    window.entry.setInterceptsMouseClicks (false, false);
    // With clicks turned off, JUCE's own hit test passes over the entry and stops at the bar, so
    // only the entry's bounds can find it.
    EXPECT_EQ (AtSpiTree::childAt ({ false, &bar }, centreOf (window.entry)), &window.handler (window.entry));
    EXPECT_EQ (AtSpiTree::childAt ({ false, &top }, centreOf (window.entry)), &window.handler (window.entry));
    // The same spot gave the bar when asked of the window. Asked of the bar it gives nothing, as a
    // node is not its own child.
    EXPECT_EQ (AtSpiTree::childAt ({ false, &bar }, window.bar.getScreenBounds().getCentre() + juce::Point<int> (40, 0)), nullptr);
}
