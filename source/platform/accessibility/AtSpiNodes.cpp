/*
 * Turns accessibility handlers into D-Bus paths and back, and picks the name each node is read by.
 * Two maps mirror each other, handler to number and number to handler: pathFor fills both when it
 * first meets a handler, nodeAt only looks up, and forget and clear empty both together. A path
 * below the prefix therefore resolves only once pathFor has numbered its handler.
 */
#include "platform/accessibility/AtSpiNodes.h"

#include "platform/accessibility/AtSpiRoles.h"

#include <gio/gio.h>

#include <algorithm>

namespace platform::atspi
{
    namespace
    {
        // Numbers are given from 1 up, one per handler: eighteen digits are
        // more than a process could use, and stay within 64 bits.
        constexpr int maxIdDigits = 18;
    } // namespace

    AtSpiNodes::AtSpiNodes()
        : applicationName (juce::JUCEApplicationBase::getInstance() != nullptr ? juce::JUCEApplicationBase::getInstance()->getApplicationName() : juce::String())
    {
    }

    Node AtSpiNodes::nodeAt (const char* objectPath) const
    {
        const auto path = juce::String::fromUTF8 (objectPath);

        if (path == rootPath)
            return { true, nullptr };

        const auto prefix = juce::String (accessiblePrefix) + "/";

        if (! path.startsWith (prefix))
            return {};

        // A node's number as pathFor writes it: no sign, no leading zero
        // (/00003 names nothing, as it would for any other bridge), and no
        // more digits than a number given here can have.
        const auto tail = path.substring (prefix.length());

        if (tail.isEmpty() || tail.length() > maxIdDigits || tail[0] == '0' || ! tail.containsOnly ("0123456789"))
            return {};

        juce::uint64 id = 0;

        // Built digit by digit: a tail of "42" takes id from 0 to 4 to 42.
        for (auto c : tail)
            id = id * 10 + (juce::uint64) (c - '0');

        const auto found = handlersById.find (id);
        return { false, found != handlersById.end() ? found->second : nullptr };
    }

    juce::String AtSpiNodes::pathFor (const juce::AccessibilityHandler* handler)
    {
        if (handler == nullptr)
            return rootPath;

        auto* mutableHandler = const_cast<juce::AccessibilityHandler*> (handler);
        auto found = handlerIds.find (mutableHandler);

        if (found == handlerIds.end())
        {
            // The counter outlives clear(): if 1 to 3 were given before it, the next handler met
            // gets 4, so an old path cannot come to name a different handler.
            const auto id = nextId++;
            found = handlerIds.emplace (mutableHandler, id).first;
            handlersById.emplace (id, mutableHandler);
        }

        return juce::String (accessiblePrefix) + "/" + juce::String ((juce::int64) found->second);
    }

    GVariant* AtSpiNodes::referenceTo (const juce::AccessibilityHandler* handler)
    {
        return g_variant_new ("(so)", busName.toRawUTF8(), pathFor (handler).toRawUTF8());
    }

    GVariant* AtSpiNodes::nullReference()
    {
        return g_variant_new ("(so)", "", nullPath);
    }

    juce::String AtSpiNodes::nameOf (const Node& node) const
    {
        if (node.isRoot)
            return applicationName;

        // The handler is used unchecked from here on, so a node other than the root must exist.
        if (const auto title = node.handler->getTitle(); title.isNotEmpty())
            return title;

        if (const auto found = menuTitles.find (node.handler); found != menuTitles.end())
            return found->second;

        if (auto* entry = AtSpiTree::entryOwning (*node.handler))
            return entry->getTitle();

        return {};
    }

    void AtSpiNodes::nameAfter (juce::AccessibilityHandler& popup, const juce::AccessibilityHandler& entry)
    {
        // Stores the title as it is now; naming the same popup again replaces it.
        menuTitles[&popup] = entry.getTitle();
    }

    void AtSpiNodes::forget (juce::AccessibilityHandler* handler)
    {
        if (auto found = handlerIds.find (handler); found != handlerIds.end())
        {
            // Goes first, because the number is read through the iterator that the next line
            // invalidates.
            handlersById.erase (found->second);
            handlerIds.erase (found);
        }

        // Outside the check above, as a popup can be named without ever having been given a path.
        menuTitles.erase (handler);
    }

    void AtSpiNodes::clear()
    {
        handlerIds.clear();
        handlersById.clear();
        busName = {};
    }
} // namespace platform::atspi
