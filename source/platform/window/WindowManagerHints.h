#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

#include <functional>

namespace platform
{
    /** Tells the window manager what JUCE does not tell it on X11, on every native
        window the component is given, and keeps telling it; and hears from the
        server what the framework does not.

        One connection of our own (x11/WindowConnection) watches the window, its
        frame and the root, and everything here hangs on it:

        - Opacity: the window's alpha as _NET_WM_WINDOW_OPACITY, on the window
          and its frame, written again at each map and restore (WindowOpacity).
        - Who the window is: normal type, UTF-8 title, class and icon
          (describeWindow()); always on top, also asked of a window manager that
          came later; on every workspace, sticky, from its first map
          (showOnEveryWorkspace()), staying in the task bar; what the server
          uncovers filled in the window's background colour at once
          (fillUncoveredAreasWith()).
        - Position: JUCE takes a position it asked for as the window's position,
          and a window manager may refuse the request (weston does) or move the
          frame without a word to the window. After each move of a mapped
          window, and whenever the frame moves, the framework is made to read
          the position the server holds, so that menus open under their titles.
        - Work area: the displays' usable areas follow _NET_WORKAREA as the
          window manager changes it (see honourWorkArea()).
        - Monitors: the framework's list of displays is rebuilt as monitors
          come, go or change (see ScreenChanges), and a window whose title bar
          is then on no monitor is brought back onto the primary.

        JUCE sometimes replaces a window's native peer (for instance when it
        changes always-on-top), so this watches for new peers; and a window
        manager may start after the window, or in place of another, so each one
        that announces itself is told all of the above again, always-on-top
        included. Only the server's own structure events count: any client can
        send the window a forged unmap or destroy. Call update()
        whenever the window's alpha changes. On macOS the framework does all of
        this itself, and this does nothing.
    */
    class WindowManagerHints final : private juce::ComponentMovementWatcher
    {
    public:
        explicit WindowManagerHints (juce::Component& window);
        ~WindowManagerHints() override;

        void update();

        /** Puts the displays' usable areas into the framework's list (see
            platform::honourWorkArea()), each kept big enough for a window of
            `leastWindowSize` (an empty one keeps the size given before), through
            this object's own connection; the areas follow the window manager's
            changes from then on with that size.
            Call it before the window is placed and after the framework has
            rebuilt its list.
        */
        void honourWorkArea (juce::Point<int> leastWindowSize);

        /** What the server says happens to the window, as it happens. */
        struct Listener
        {
            virtual ~Listener() = default;
            virtual void windowShown() {} // mapped: first shown, or restored
            virtual void windowHidden() {} // unmapped: minimised
            virtual void windowExposed() {} // a part uncovered that must be drawn again
            virtual void windowConfigured() {} // moved, resized or restacked
            virtual void screensChanged() {} // monitors came, went or changed; the displays were rebuilt
        };

        void setListener (Listener* newListener) noexcept { listener = newListener; }

        /** Asks the server again, on this object's own connection, for bounds
            (in the framework's pixels) the window asked for before, even where
            the framework believes they are in force: a window manager may have
            let requests go while a button was down (fvwm3 applies none while
            the button is held on the window).
        */
        void askAgainFor (juce::Rectangle<int> bounds);

        /** Where the server has the window now, in the framework's pixels, asked
            on this object's own connection (a round trip): the framework's own
            idea lags behind a window manager's move until it has read the
            event, which it may not have yet. Nothing where the window is not
            mapped, or off X11.
        */
        std::optional<juce::Rectangle<int>> boundsOnServer();

        /** Called, besides the listener, at each of the server's own
            ConfigureNotify of the window (moved, resized or restacked), with
            the window's size in the framework's pixels.
        */
        std::function<void (juce::Point<int>)> onConfigured;

        /** Whether the server has the window mapped; false before it is first shown. */
        bool isShown() const noexcept;

        /** Makes the framework read the window's bounds from the server again, and
            with them its display's refresh rate, but only when the server already
            has the window where the framework believes it is: a reading taken while
            the two disagree (just after the first paint, or while a window manager
            has not yet applied a request) would move the window. Returns false when
            nothing was sent; a real ConfigureNotify is then on its way.
        */
        bool askFrameworkToRereadBounds();

    private:
        //==============================================================================
        using juce::ComponentMovementWatcher::componentMovedOrResized;
        using juce::ComponentMovementWatcher::componentVisibilityChanged;

        void componentMovedOrResized (bool wasMoved, bool wasResized) override;
        void componentPeerChanged() override { describeNewPeer(); }
        void componentVisibilityChanged() override {}

        void describeNewPeer();

        juce::Component& window;
        Listener* listener = nullptr;

        // The connection of our own and what hangs on it, kept out of this
        // header with the X11 types.
        struct Link;
        std::unique_ptr<Link> link;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowManagerHints)
    };
} // namespace platform
