#include "platform/accessibility/AtSpiTree.h"

#include "platform/accessibility/AtSpiRoles.h"

#include <algorithm>
#include <functional>

namespace platform::atspi
{
    //==============================================================================
    // The framework hides a menu bar from readers, leaving its menus loose
    // in the window, and gives every plain component a handler of no role;
    // AT-SPI readers expect the bar, and have no use for the rest, whose
    // children take their place.
    bool AtSpiTree::isExposed (const juce::AccessibilityHandler& handler)
    {
        if (handler.getRole() == juce::AccessibilityRole::menuBar)
            return true;

        return ! handler.isIgnored() && handler.getRole() != juce::AccessibilityRole::unspecified;
    }

    namespace
    {
        void collectChildren (juce::Component& component, std::vector<juce::AccessibilityHandler*>& found)
        {
            for (auto* child : component.getChildren())
            {
                if (! child->isVisible())
                    continue;

                if (auto* handler = child->getAccessibilityHandler())
                {
                    if (AtSpiTree::isExposed (*handler))
                        found.push_back (handler);
                    else
                        collectChildren (*child, found);
                }
            }
        }
    } // namespace

    std::vector<juce::AccessibilityHandler*> AtSpiTree::topLevels()
    {
        std::vector<juce::AccessibilityHandler*> found;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* component = desktop.getComponent (i))
                if (auto* handler = component->getAccessibilityHandler())
                    if (isExposed (*handler))
                        found.push_back (handler);

        return found;
    }

    std::vector<juce::AccessibilityHandler*> AtSpiTree::childrenOf (const Node& node)
    {
        std::vector<juce::AccessibilityHandler*> found;

        if (node.isRoot)
        {
            for (auto* window : topLevels())
                if (entryOwning (*window) == nullptr)
                    found.push_back (window);

            return found;
        }

        collectChildren (node.handler->getComponent(), found);

        if (found.empty() && isBarEntry (*node.handler))
            if (auto* popup = popupOf (*node.handler))
                found.push_back (popup);

        return found;
    }

    //==============================================================================
    namespace
    {
        // How far a popup may sit from where its bar puts it: the bar's
        // rounding of logical pixels.
        constexpr int placementSlack = 2;

        // Through the windows' own components only: a popup is no window's
        // child here, so this never asks which entry a popup hangs from.
        std::vector<juce::AccessibilityHandler*> barEntries()
        {
            std::vector<juce::AccessibilityHandler*> entries;
            std::function<void (juce::AccessibilityHandler&)> visit = [&] (juce::AccessibilityHandler& handler) {
                std::vector<juce::AccessibilityHandler*> children;
                collectChildren (handler.getComponent(), children);

                for (auto* child : children)
                {
                    if (handler.getRole() == juce::AccessibilityRole::menuBar)
                        entries.push_back (child);
                    else
                        visit (*child);
                }
            };

            for (auto* window : AtSpiTree::topLevels())
                if (window->getRole() != juce::AccessibilityRole::popupMenu)
                    visit (*window);

            return entries;
        }
    } // namespace

    bool AtSpiTree::isBarEntry (const juce::AccessibilityHandler& handler)
    {
        auto* parent = exposedParentOf (handler);
        return parent != nullptr && parent->getRole() == juce::AccessibilityRole::menuBar;
    }

    bool AtSpiTree::hangsFrom (juce::Rectangle<int> popup, juce::Rectangle<int> entry) noexcept
    {
        const auto under = std::abs (popup.getY() - entry.getBottom()) <= placementSlack;
        const auto over = std::abs (popup.getBottom() - entry.getY()) <= placementSlack;
        const auto aligned = std::abs (popup.getX() - entry.getX()) <= placementSlack;
        return ! entry.isEmpty() && aligned && (under || over);
    }

    juce::AccessibilityHandler* AtSpiTree::entryOwning (const juce::AccessibilityHandler& popup)
    {
        if (popup.getRole() != juce::AccessibilityRole::popupMenu || ! isTopLevel (popup))
            return nullptr;

        const auto area = popup.getComponent().getScreenBounds();

        for (auto* entry : barEntries())
            if (hangsFrom (area, entry->getComponent().getScreenBounds()))
                return entry;

        return nullptr;
    }

    juce::AccessibilityHandler* AtSpiTree::popupOf (const juce::AccessibilityHandler& entry)
    {
        for (auto* window : topLevels())
            if (window->getRole() == juce::AccessibilityRole::popupMenu && entryOwning (*window) == &entry)
                return window;

        return nullptr;
    }

    juce::AccessibilityHandler* AtSpiTree::exposedParentOf (const juce::AccessibilityHandler& handler)
    {
        for (auto* parent = handler.getComponent().getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
            if (auto* parentHandler = parent->getAccessibilityHandler(); parentHandler != nullptr && isExposed (*parentHandler))
                return parentHandler;

        return nullptr;
    }

    Node AtSpiTree::parentOf (const Node& node)
    {
        if (node.isRoot)
            return {};

        if (auto* parent = exposedParentOf (*node.handler))
            return { false, parent };

        if (auto* entry = entryOwning (*node.handler))
            return { false, entry };

        return { true, nullptr };
    }

    Role AtSpiTree::roleOf (const Node& node)
    {
        if (node.isRoot)
            return Role::application;

        // The entries of a menu bar are the menus themselves.
        if (node.handler->getRole() == juce::AccessibilityRole::menuItem)
            if (auto* parent = exposedParentOf (*node.handler); parent != nullptr && parent->getRole() == juce::AccessibilityRole::menuBar)
                return Role::menu;

        return roleFor (node.handler->getRole());
    }

    int AtSpiTree::indexInParent (const Node& node)
    {
        if (node.isRoot)
            return -1;

        const auto siblings = childrenOf (parentOf (node));
        const auto found = std::find (siblings.begin(), siblings.end(), node.handler);
        return found != siblings.end() ? (int) std::distance (siblings.begin(), found) : -1;
    }

    bool AtSpiTree::isTopLevel (const juce::AccessibilityHandler& handler)
    {
        return handler.getComponent().isOnDesktop();
    }

    bool AtSpiTree::isWindowActive (const juce::AccessibilityHandler& handler)
    {
        auto* peer = handler.getComponent().getPeer();
        return isTopLevel (handler) && peer != nullptr && peer->isFocused();
    }

    namespace
    {
        // Searched through the tree readers see, not the framework's: the
        // framework's parent of a bar's entry skips the bar it hides.
        juce::AccessibilityHandler* focusedUnder (juce::AccessibilityHandler& handler)
        {
            if (handler.hasFocus (false))
                return &handler;

            for (auto* child : AtSpiTree::childrenOf ({ false, &handler }))
                if (auto* found = focusedUnder (*child))
                    return found;

            return nullptr;
        }
    } // namespace

    juce::AccessibilityHandler* AtSpiTree::focusOwner()
    {
        const auto windows = topLevels();

        // Nothing of an application whose windows are all inactive is
        // focused, whatever the framework last focused in them.
        if (std::none_of (windows.begin(), windows.end(), [] (auto* window) { return isWindowActive (*window); }))
            return nullptr;

        for (auto* window : windows)
            if (window->hasFocus (true))
                if (auto* found = focusedUnder (*window))
                    return found;

        // What has the focus is no node of its own: its window stands for it.
        for (auto* window : windows)
            if (window->hasFocus (true))
                return window;

        for (auto* window : windows)
            if (isWindowActive (*window))
                return window;

        return nullptr;
    }

    juce::AccessibilityHandler* AtSpiTree::childAt (const Node& node, juce::Point<int> screenPoint)
    {
        if (! node.exists() || node.isRoot)
            return nullptr;

        // Climbing from what was hit to the node, the first exposed handler
        // met is the deepest node there.
        auto* hit = juce::Desktop::getInstance().findComponentAt (screenPoint);
        juce::AccessibilityHandler* deepest = nullptr;

        for (auto* c = hit; c != nullptr; c = c->getParentComponent())
        {
            auto* handler = c->getAccessibilityHandler();

            if (handler == node.handler)
            {
                if (deepest != nullptr || c != hit)
                    return deepest;

                // The node itself takes the click: its children are parts it
                // draws and handles itself (a menu bar's entries), found by
                // where they are.
                const auto children = childrenOf (node);

                for (auto it = children.rbegin(); it != children.rend(); ++it)
                    if ((*it)->getComponent().getScreenBounds().contains (screenPoint))
                        return *it;

                return nullptr;
            }

            if (deepest == nullptr && handler != nullptr && isExposed (*handler))
            {
                deepest = handler;

                // A bar hit on one of the entries it draws: the entry.
                if (c == hit)
                    if (auto* part = childAt ({ false, handler }, screenPoint))
                        deepest = part;
            }
        }

        return nullptr;
    }
} // namespace platform::atspi
