#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{
    /** Tells the window manager what JUCE does not tell it on X11, on every native
        window the component is given.

        - Opacity: JUCE ignores Component::setAlpha for desktop windows on X11, so
          the window's alpha goes into _NET_WM_WINDOW_OPACITY, which compositing
          window managers honour for the whole window, title bar included.
        - Type: a window with a JUCE-drawn title bar is marked with KDE's override
          type, which other window managers do not know; it is marked as a normal
          application window instead, so they list and stack it as one. JUCE's
          Motif hints still keep the window manager's own frame off it.
        - Title: JUCE sets only WM_NAME; the component's name also goes into the
          UTF-8 _NET_WM_NAME that EWMH window managers and task bars read first.

        JUCE sometimes replaces a window's native peer (for instance when it
        changes always-on-top), so this watches for new peers. Call update()
        whenever the window's alpha changes. On macOS the framework does all of
        this itself, and this does nothing.
    */
    class WindowManagerHints final : private juce::ComponentMovementWatcher
    {
    public:
        explicit WindowManagerHints (juce::Component& window);
        ~WindowManagerHints() override;

        void update();

        /** The opacity property's value for an alpha: 0xffffffff is opaque. */
        static juce::uint32 opacityValueFor (float alpha) noexcept;

    private:
        //==============================================================================
        using juce::ComponentMovementWatcher::componentMovedOrResized;
        using juce::ComponentMovementWatcher::componentVisibilityChanged;

        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override { update(); }
        void componentVisibilityChanged() override {}

        juce::Component& window;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowManagerHints)
    };
} // namespace platform
