/*
 * Turns what the framework reports about windows, focus, titles and values into AT-SPI signals.
 * Most reports only prompt a fresh look at the tree: followWindows and followFocus compare it with
 * what was last told and send the difference. Title and value changes are gathered by handler and
 * sent from the message queue. The records are keyed by raw handler pointers, so forget must run
 * for a handler before it is gone. Every signal leaves through emitFrom, which sends only what the
 * link says is heard.
 */
#include "platform/accessibility/AtSpiEvents.h"

#include <gio/gio.h>

namespace platform::atspi
{
    namespace
    {
        // What has changed of a node since its property-change last went out.
        enum PendingChange : int
        {
            // Separate bits, so that one number holds both: a title change and two value changes
            // give 1 | 2 | 2 = 3, which sends one event of each kind.
            nameChanged = 1,
            valueChanged = 2
        };
    } // namespace

    AtSpiEvents::AtSpiEvents (AtSpiNodes& n, const RegistryLink& l)
        : nodes (n),
          link (l)
    {
    }

    AtSpiEvents::~AtSpiEvents()
    {
        // An update still in the queue must not call back into an object that is being destroyed.
        cancelPendingUpdate();
    }

    // Drops all that was told without sending anything. An update already triggered may still run,
    // but finds no names and no focus to follow.
    void AtSpiEvents::clear()
    {
        windowsActive.clear();
        pendingNames.clear();
        windowsAdded.clear();
        lastFocused = nullptr;
        focusToFollow = false;
    }

    //==============================================================================
    void AtSpiEvents::emit (const juce::AccessibilityHandler* source, const char* event, const char* interface, const char* member, const char* detail, int detail1, int detail2, GVariant* anyData)
    {
        emitFrom (nodes.pathFor (source), event, interface, member, detail, detail1, detail2, anyData);
    }

    void AtSpiEvents::emitFrom (const juce::String& sourcePath, const char* event, const char* interface, const char* member, const char* detail, int detail1, int detail2, GVariant* anyData)
    {
        // The payload usually arrives as a floating reference. Sinking it gives this method a
        // reference of its own, so that the unref at the end frees it when nobody listens, and is
        // still balanced when the signal's tuple has taken a reference too.
        g_variant_ref_sink (anyData);

        // The event name serves only for this test; what goes on the bus is the interface, the
        // member and the details.
        if (link.isHeard (event))
        {
            GVariantBuilder properties;
            g_variant_builder_init (&properties, G_VARIANT_TYPE ("a{sv}"));
            // The null destination broadcasts the signal. The tuple consumes the builder, which
            // leaves an empty dictionary as its last field.
            g_dbus_connection_emit_signal (link.getConnection(), nullptr, sourcePath.toRawUTF8(), interface, member, g_variant_new ("(siiva{sv})", detail, detail1, detail2, anyData, &properties), nullptr);
            loop->kick();
        }

        g_variant_unref (anyData);
    }

    void AtSpiEvents::emitStateChanged (const juce::AccessibilityHandler* source, const char* state, bool on)
    {
        // For "focused" this asks after "object:state-changed:focused" and sends StateChanged with
        // the detail "focused" and 1 or 0.
        const auto event = juce::String ("object:state-changed:") + state;
        emit (source, event.toRawUTF8(), interfaceName::objectEvents, "StateChanged", state, on ? 1 : 0, 0, g_variant_new_int32 (0));
    }

    void AtSpiEvents::frameworkEvent (const juce::AccessibilityHandler& handler, accessibility::FrameworkEvent event)
    {
        using E = accessibility::FrameworkEvent;
        auto* key = const_cast<juce::AccessibilityHandler*> (&handler);

        // Handled before the connection is tested: the records must lose a dying handler even
        // while there is no bus to tell.
        if (event == E::elementDestroyed)
        {
            forget (key);
            return;
        }

        if (link.getConnection() == nullptr)
            return;

        switch (event)
        {
            case E::focusChanged:
                followWindows();
                followFocus();
                break;

            case E::windowOpened:
            case E::windowClosed:
                if (event == E::windowOpened)
                    windowAdded (key);
                else
                    windowRemoved (key);

                followWindows();
                followFocus();
                break;

            case E::titleChanged:
            case E::valueChanged:
                // Coalesced: a burst of changes is one event for each node.
                pendingNames[key] |= (event == E::titleChanged ? nameChanged : valueChanged);
                triggerAsyncUpdate();
                break;

            case E::elementCreated:
            case E::elementDestroyed:
            case E::elementMovedOrResized:
            case E::structureChanged:
            case E::textSelectionChanged:
            case E::textChanged:
            case E::rowSelectionChanged:
                break;
        }
    }

    void AtSpiEvents::windowAdded (juce::AccessibilityHandler* window)
    {
        // The framework tells of a window again as it is made anew (a change
        // of stacking): told once.
        if (windowsAdded.count (window) != 0)
            return;

        // A bar's popup is a child of the entry that opened it.
        auto* parent = AtSpiTree::entryOwning (*window);
        // Paths and index are kept as they were announced, because by the time of the removal the
        // handler may be going and its place in the tree may have changed.
        const Announced announced { nodes.pathFor (window), AtSpiTree::indexInParent ({ false, window }), nodes.pathFor (parent) };
        windowsAdded[window] = announced;
        emit (parent, "object:children-changed:add", interfaceName::objectEvents, "ChildrenChanged", "add", announced.index, 0, nodes.referenceTo (window));
    }

    void AtSpiEvents::windowRemoved (juce::AccessibilityHandler* window)
    {
        const auto found = windowsAdded.find (window);

        // Closing and destruction both lead here, so the second call finds nothing and the removal
        // is told once. A window that was never announced is passed over as well.
        if (found == windowsAdded.end())
            return;

        // Copied, since the erase destroys the entry. The entry goes even without a connection;
        // only the signal depends on one.
        const auto announced = found->second;
        windowsAdded.erase (found);

        if (link.getConnection() != nullptr)
            emitFrom (announced.parentPath, "object:children-changed:remove", interfaceName::objectEvents, "ChildrenChanged", "remove", announced.index, 0, g_variant_new ("(so)", link.getUniqueName().toRawUTF8(), announced.path.toRawUTF8()));
    }

    void AtSpiEvents::forget (juce::AccessibilityHandler* handler)
    {
        // A window whose handler goes before the framework says it closed.
        windowRemoved (handler);
        nodes.forget (handler);
        windowsActive.erase (handler);
        pendingNames.erase (handler);

        // The focus lands elsewhere once the handler has gone for good (a
        // popup's item, as the popup closes).
        if (lastFocused == handler)
        {
            // Cleared so that followFocus cannot send a "focused" loss from a handler that no
            // longer exists.
            lastFocused = nullptr;
            focusToFollow = true;
            triggerAsyncUpdate();
        }
    }

    void AtSpiEvents::followFocus()
    {
        auto* focused = AtSpiTree::focusOwner();

        if (lastFocused == focused)
            return;

        // A menu opened from the bar has no title of its own: it takes the
        // bar's entry that opened it, as readers announce a menu.
        if (focused != nullptr && lastFocused != nullptr && focused->getRole() == juce::AccessibilityRole::popupMenu
            && AtSpiTree::roleOf ({ false, lastFocused }) == Role::menu)
            nodes.nameAfter (*focused, *lastFocused);

        // The loss goes out before the gain, and while lastFocused still names the old node.
        if (lastFocused != nullptr)
            emitStateChanged (lastFocused, "focused", false);

        lastFocused = focused;

        if (focused != nullptr)
            emitStateChanged (focused, "focused", true);
    }

    void AtSpiEvents::announce()
    {
        if (link.getConnection() == nullptr)
            return;

        // Forgetting what was told makes the two calls below report the present state in full:
        // each active window and the focused node, if there is one. The windows in windowsAdded
        // are left as they are.
        windowsActive.clear();
        lastFocused = nullptr;
        followWindows();
        followFocus();
    }

    void AtSpiEvents::followWindows()
    {
        for (auto* window : AtSpiTree::topLevels())
        {
            const auto active = AtSpiTree::isWindowActive (*window);
            const auto known = windowsActive.find (window);

            if (known != windowsActive.end() && known->second == active)
                continue;

            // Noted before the assignment below adds the window to the map.
            const auto wasKnown = known != windowsActive.end();
            windowsActive[window] = active;

            // Only a change is told: a window first seen inactive has
            // nothing to say.
            if (! wasKnown && ! active)
                continue;

            const auto title = window->getTitle();
            emit (window, active ? "window:activate" : "window:deactivate", interfaceName::windowEvents, active ? "Activate" : "Deactivate", "", 0, 0, g_variant_new_string (title.toRawUTF8()));
            emitStateChanged (window, "active", active);
        }
    }

    // The component passed in is not used; the focus is read from the tree, as for the framework's
    // own focus events.
    void AtSpiEvents::globalFocusChanged (juce::Component*)
    {
        if (link.getConnection() == nullptr)
            return;

        followWindows();
        followFocus();
    }

    void AtSpiEvents::handleAsyncUpdate()
    {
        // The exchange comes first in the condition, so the flag is lowered even when there is no
        // connection to tell.
        if (std::exchange (focusToFollow, false) && link.getConnection() != nullptr)
            followFocus();

        // Taken out whole, so that a change noted during the loop starts a new batch instead of
        // altering the map being walked.
        const auto pending = std::exchange (pendingNames, {});

        for (const auto& [handler, what] : pending)
        {
            // The title is read now, not when it changed, so a burst of changes sends only the
            // latest one.
            if ((what & nameChanged) != 0)
                emit (handler, "object:property-change:accessible-name", interfaceName::objectEvents, "PropertyChange", "accessible-name", 0, 0, g_variant_new_string (handler->getTitle().toRawUTF8()));

            // A handler that has no value interface by now sends nothing for its value.
            if ((what & valueChanged) != 0)
                if (auto* value = handler->getValueInterface())
                    emit (handler, "object:property-change:accessible-value", interfaceName::objectEvents, "PropertyChange", "accessible-value", 0, 0, g_variant_new_double (value->getCurrentValue()));
        }
    }
} // namespace platform::atspi
