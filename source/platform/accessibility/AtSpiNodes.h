#pragma once

#include "platform/accessibility/AtSpiConstants.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

typedef struct _GVariant GVariant;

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
    /** The tree as AT-SPI readers see it, and each object's path on the bus.

        The application is at root; every handler is given a number of its own
        for its life, and a path that names no living handler names nothing.
        The tree is the framework's, read at each question, with two
        departures: the menu bar the framework hides from readers is shown,
        its entries as menus, and handlers of no role (plain components) are
        left out, their children taking their place.
    */
    class AtSpiNodes final
    {
    public:
        /** The application's name is read here, once: the bridge is made after
            the application object and goes before it.
        */
        AtSpiNodes();

        /** The node an object path names; one that exists() not, where none. */
        Node nodeAt (const char* objectPath) const;

        /** The handler's path (the root's for nullptr), numbered at first sight. */
        juce::String pathFor (const juce::AccessibilityHandler* handler);

        /** (bus name, path) for a handler, as AT-SPI refers to an object. */
        GVariant* referenceTo (const juce::AccessibilityHandler* handler);

        /** The reference to no object. */
        static GVariant* nullReference();

        /** The bus name the references carry: the bridge's own on the bus. */
        void setBusName (const juce::String& name) { busName = name; }

        /** The name readers are given: the application's at the root, else the
            handler's title, or for a popup of no title of its own the title of
            the bar's entry that opened it.
        */
        juce::String nameOf (const Node& node) const;

        /** A popup menu opened from a bar's entry: named after it, as readers
            announce a menu.
        */
        void nameAfter (juce::AccessibilityHandler& popup, const juce::AccessibilityHandler& entry);

        /** A handler that has gone: its number is never given again. */
        void forget (juce::AccessibilityHandler* handler);

        /** Off the bus: every number and the bus name go. The names given to
            popups stay with them, so that a popup left open while the bridge
            is away keeps its name when it is back.
        */
        void clear();

        //==============================================================================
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

    private:
        std::map<juce::AccessibilityHandler*, juce::uint64> handlerIds;
        std::map<juce::uint64, juce::AccessibilityHandler*> handlersById;
        juce::uint64 nextId = 1;
        std::map<juce::AccessibilityHandler*, juce::String> menuTitles;
        juce::String busName;
        const juce::String applicationName;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AtSpiNodes)
    };
} // namespace platform::atspi
