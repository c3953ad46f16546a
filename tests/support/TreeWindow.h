#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Components of chosen roles, some ignored by the framework, in a window of
// the shape the readers' tree departs from the framework's on: what the node
// table's and the tree's tests stand on.
namespace test
{
    // A handler of a chosen role, ignored by the framework where asked.
    struct RoleHandler final : public juce::AccessibilityHandler
    {
        RoleHandler (juce::Component& c, juce::AccessibilityRole r, bool ignored)
            : juce::AccessibilityHandler (c, r),
              isIgnoredByFramework (ignored)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            const auto state = juce::AccessibilityHandler::getCurrentState();
            return isIgnoredByFramework ? state.withIgnored() : state;
        }

        bool isIgnoredByFramework;
    };

    struct RolePart final : public juce::Component
    {
        RolePart (const juce::String& title, juce::AccessibilityRole r, bool ignoredByFramework = false)
            : role (r),
              ignored (ignoredByFramework)
        {
            setTitle (title);
            setSize (20, 20);
        }

        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
        {
            return std::make_unique<RoleHandler> (*this, role, ignored);
        }

        juce::AccessibilityRole role;
        bool ignored;
    };

    // window
    //   plain component (no role)  -> left out, its child in its place
    //     button
    //   menu bar (ignored by the framework, as its own is) -> shown
    //     entry
    //   ignored button -> left out
    struct TreeWindow
    {
        TreeWindow()
        {
            top.setBounds (10, 10, 200, 100);
            top.addAndMakeVisible (plain);
            plain.addAndMakeVisible (button);
            top.addAndMakeVisible (bar);
            bar.addAndMakeVisible (entry);
            top.addAndMakeVisible (hidden);
            top.addAndMakeVisible (loose);
            top.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            top.setVisible (true);
        }

        juce::AccessibilityHandler& handler (juce::Component& c) { return *c.getAccessibilityHandler(); }

        RolePart top { "top", juce::AccessibilityRole::window };
        RolePart plain { "plain", juce::AccessibilityRole::unspecified };
        RolePart button { "button", juce::AccessibilityRole::button };
        RolePart bar { "bar", juce::AccessibilityRole::menuBar, true };
        RolePart entry { "entry", juce::AccessibilityRole::menuItem };
        RolePart hidden { "hidden", juce::AccessibilityRole::button, true };
        RolePart loose { "loose", juce::AccessibilityRole::menuItem };
    };
} // namespace test
