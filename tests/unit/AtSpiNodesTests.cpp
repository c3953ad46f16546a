/*
 * Checks how AtSpiNodes ties accessibility handlers to object paths and names. A path is given
 * when first asked for and leads back to its handler until that handler is forgotten or everything
 * is cleared. A popup without a title can borrow the name of another handler, and forgetting the
 * popup ends that too.
 */
#include "platform/accessibility/AtSpiNodes.h"
#include "support/TreeWindow.h"

#include <gtest/gtest.h>

using platform::atspi::AtSpiNodes;
using platform::atspi::Node;

//==============================================================================
TEST (AtSpiNodes, PathsNameLivingHandlersOnly)
{
    test::TreeWindow window;
    AtSpiNodes nodes;
    auto* button = &window.handler (window.button);
    auto* bar = &window.handler (window.bar);

    const auto buttonPath = nodes.pathFor (button);
    EXPECT_EQ (nodes.pathFor (button), buttonPath) << "a handler keeps its number";
    EXPECT_EQ (nodes.nodeAt (buttonPath.toRawUTF8()).handler, button);
    EXPECT_TRUE (nodes.nodeAt ("/org/a11y/atspi/accessible/root").isRoot);
    EXPECT_EQ (nodes.pathFor (nullptr), "/org/a11y/atspi/accessible/root");

    // The number 99 is well formed but was given to no handler; 1x starts with a number and must
    // still not be read as 1.
    for (auto* malformed : { "/org/a11y/atspi/accessible/", "/org/a11y/atspi/accessible/1x", "/org/a11y/atspi/accessible/99", "/elsewhere/1", "" })
        EXPECT_FALSE (nodes.nodeAt (malformed).exists()) << malformed;

    // Gone: its path names nothing, and its number is not given again.
    nodes.forget (button);
    EXPECT_FALSE (nodes.nodeAt (buttonPath.toRawUTF8()).exists());
    const auto barPath = nodes.pathFor (bar);
    EXPECT_NE (barPath, buttonPath);
    // Asking again for a forgotten handler enters it afresh under a new number, so an old path
    // cannot come back to life.
    EXPECT_NE (nodes.pathFor (button), buttonPath);

    nodes.clear();
    EXPECT_FALSE (nodes.nodeAt (barPath.toRawUTF8()).exists());
}

TEST (AtSpiNodes, APopupOfNoTitleIsNamedAfterTheEntryThatOpenedIt)
{
    test::TreeWindow window;
    AtSpiNodes nodes;
    test::RolePart popup { "", juce::AccessibilityRole::popupMenu };
    popup.setBounds (10, 120, 50, 50);
    popup.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    auto& popupHandler = *popup.getAccessibilityHandler();

    EXPECT_EQ (nodes.nameOf ({ false, &popupHandler }), "");
    // The name is borrowed only while the title is empty, which the steps below show by setting
    // and clearing it.
    nodes.nameAfter (popupHandler, window.handler (window.entry));
    EXPECT_EQ (nodes.nameOf ({ false, &popupHandler }), "entry");

    // A title of its own wins.
    popup.setTitle ("own");
    EXPECT_EQ (nodes.nameOf ({ false, &popupHandler }), "own");

    popup.setTitle ({});
    nodes.forget (&popupHandler);
    EXPECT_EQ (nodes.nameOf ({ false, &popupHandler }), "");
}
