#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{
    /** Makes a desktop window's own alpha (Component::setAlpha) show on screen.

        macOS applies it natively. On X11 JUCE ignores it for desktop windows, so
        this writes it to the window's _NET_WM_WINDOW_OPACITY property, which
        compositing window managers honour for the whole window, title bar
        included. JUCE sometimes replaces a window's native peer (for instance when
        it changes always-on-top), so the property is written again to every new
        peer. Call update() whenever the window's alpha changes.
    */
    class WindowOpacity final : private juce::ComponentMovementWatcher
    {
    public:
        explicit WindowOpacity (juce::Component& window);
        ~WindowOpacity() override;

        void update();

        /** The property's value for an alpha level: 0xffffffff is fully opaque. */
        static juce::uint32 propertyValueFor (float alpha) noexcept;

    private:
        //==============================================================================
        using juce::ComponentMovementWatcher::componentMovedOrResized;
        using juce::ComponentMovementWatcher::componentVisibilityChanged;

        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override { update(); }
        void componentVisibilityChanged() override {}

        juce::Component& window;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowOpacity)
    };
} // namespace platform
