#pragma once

#include "platform/accessibility/AtSpiNodes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gio/gio.h>

#include <functional>

namespace platform::atspi
{
    //==============================================================================
    /** What the interfaces' handlers share: the tree, and what the registry
        told of the application (its parent and its number). Owned by
        AtSpiObjects; a handler that acts later (an action done from the
        message queue) holds it through a weak reference.
    */
    struct InterfaceContext final
    {
        explicit InterfaceContext (AtSpiNodes& n)
            : nodes (n)
        {}

        AtSpiNodes& nodes;
        juce::String desktopName, desktopPath;
        gint32 applicationId = 0;

        /** The shortcut of the menu item with this title, as the menus gave it
            to the framework (whose handler does not tell of it); none where
            nobody said.
        */
        std::function<juce::KeyPress (const juce::String& itemTitle)> menuShortcutOf;

        JUCE_DECLARE_WEAK_REFERENCEABLE (InterfaceContext)
        JUCE_DECLARE_NON_COPYABLE (InterfaceContext)
    };

    /** A method's answer: its value (floating, as g_variant_new gives it), or
        why it is refused (answered InvalidArgs). No value and no reason: the
        node does not offer the method.
    */
    struct Reply
    {
        Reply() = default;
        Reply (GVariant* v)
            : value (v)
        {}

        static Reply refused (const char* why)
        {
            Reply reply;
            reply.refusal = why;
            return reply;
        }

        GVariant* value = nullptr;
        const char* refusal = "Not offered here";
    };

    //==============================================================================
    /** One AT-SPI interface as the bridge serves it: its D-Bus description, the
        check whether a node offers it (so a node's interface list follows from
        these), and its handlers, each called only for a live node that offers
        it, with arguments GDBus has already checked against the description.
    */
    struct Interface
    {
        const char* name;

        /** The interface's <interface> element of the introspection. */
        const char* introspection;

        bool (*isOfferedBy) (const Node& node);
        Reply (*call) (InterfaceContext& context, const Node& node, const juce::String& method, GVariant* parameters);

        /** A property's value (floating), or nullptr where there is none. */
        GVariant* (*getProperty) (InterfaceContext& context, const Node& node, const juce::String& property);

        /** Sets a writable property; false where it is not. May be nullptr. */
        bool (*setProperty) (InterfaceContext& context, const Node& node, const juce::String& property, GVariant* value);
    };

    /** The interfaces, one file each (AtSpiAccessible.cpp ...). */
    extern const Interface accessibleInterface, applicationInterface, componentInterface, actionInterface, valueInterface, textInterface, cacheInterface;

    /** Every interface a node may offer, in the order GetInterfaces lists them.
        The Cache is not among them: it is one object of its own.
    */
    inline const Interface* const nodeInterfaces[] = { &accessibleInterface, &applicationInterface, &componentInterface, &actionInterface, &valueInterface, &textInterface };

    /** The names of the interfaces the node offers. */
    juce::StringArray interfacesOf (const Node& node);

    /** The D-Bus description of an interface, parsed once for the process. */
    GDBusInterfaceInfo* interfaceInfoOf (const Interface& interface);
} // namespace platform::atspi
