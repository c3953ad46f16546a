#pragma once

#include "platform/accessibility/AtSpiConstants.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace platform::atspi
{
    //==============================================================================
    /** One object of the tree: the application at the root, or a handler. */
    struct Node
    {
        bool isRoot = false;
        juce::AccessibilityHandler* handler = nullptr;

        bool exists() const noexcept { return isRoot || handler != nullptr; }
    };

    //==============================================================================
    /** The tree as AT-SPI readers see it, read from the framework's at each
        question, with two departures: the menu bar the framework hides from
        readers is shown, its entries as menus (and the popup open from an
        entry as its child), and handlers of no role (plain components) are
        left out, their children taking their place. Also where the focus is
        and what a point of the screen reaches, in that tree. No state: the
        paths and names are AtSpiNodes'.
    */
    struct AtSpiTree final
    {
        static bool isExposed (const juce::AccessibilityHandler& handler);
        static std::vector<juce::AccessibilityHandler*> topLevels();
        static std::vector<juce::AccessibilityHandler*> childrenOf (const Node& node);
        static juce::AccessibilityHandler* exposedParentOf (const juce::AccessibilityHandler& handler);
        static Node parentOf (const Node& node);
        static int indexInParent (const Node& node);

        /** AT-SPI's role, with a menu bar's entries as menus. */
        static Role roleOf (const Node& node);

        /** A menu bar's entry and the popup open from it: the popup is the
            entry's one child while it is open, not the application's, as
            readers find a GTK menu under its menu item. The framework does not
            say which entry opened a popup; its bar places the popup right
            under the entry (or right over it where there is no room below),
            aligned with its left side, and that is what is looked for.
        */
        static bool isBarEntry (const juce::AccessibilityHandler& handler);
        static juce::AccessibilityHandler* entryOwning (const juce::AccessibilityHandler& popup);
        static juce::AccessibilityHandler* popupOf (const juce::AccessibilityHandler& entry);

        /** Whether a popup at `popup` is placed as a bar places the menu of an
            entry at `entry` (both on the screen).
        */
        static bool hangsFrom (juce::Rectangle<int> popup, juce::Rectangle<int> entry) noexcept;

        static bool isTopLevel (const juce::AccessibilityHandler& handler);
        static bool isWindowActive (const juce::AccessibilityHandler& handler);

        /** The one node readers are told has the focus: the exposed handler
            that has the framework's focus (or holds, unexposed, what has it),
            else the active window itself; none while no window of the
            application is active. A popup's item has it while the popup is
            open, and the window again once it has closed.
        */
        static juce::AccessibilityHandler* focusOwner();

        /** The node under the node that a click at this point of the screen
            (in the framework's logical pixels) would reach, the deepest there
            (as the framework's own hit test answers): the nearest exposed
            holder of what the framework finds, or none where that is not
            inside the node (another window above it) or is the node itself
            (its frame, the corner grip, which readers are not given).
        */
        static juce::AccessibilityHandler* childAt (const Node& node, juce::Point<int> screenPoint);

        AtSpiTree() = delete;
    };
} // namespace platform::atspi
