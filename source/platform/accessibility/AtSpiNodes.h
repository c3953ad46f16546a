#pragma once

#include "platform/accessibility/AtSpiTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

typedef struct _GVariant GVariant;

namespace platform::atspi
{
    //==============================================================================
    /** Each object's path on the bus, and its name, for the tree readers
        see (AtSpiTree).

        The application is at root; every handler is given a number of its own
        for its life, and a path that names no living handler names nothing.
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
