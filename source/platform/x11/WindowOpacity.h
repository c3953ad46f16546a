#pragma once

// For the platform's own .cpp files that speak to the X server; nothing
// outside source/platform includes it.
#include "platform/x11/WindowConnection.h"

#include <functional>
#include <optional>

namespace platform
{
    /** The window's alpha as _NET_WM_WINDOW_OPACITY, on the window and on the
        window manager's frame, kept there.

        JUCE ignores Component::setAlpha for desktop windows on X11; compositing
        window managers honour this property for the whole window, title bar
        included. Some read it only when it changes after the window is mapped
        (mutter under Wayland), so it is written again at each map and restore
        and twice shortly after; some compositors read the frame first (picom),
        and some window managers put a value of their own there (fluxbox), so it
        goes on the frame too and is put back when changed there.
    */
    class WindowOpacity final : private juce::Timer
    {
    public:
        WindowOpacity (WindowConnection& connection, std::function<float()> alpha);
        ~WindowOpacity() override;

        /** Writes the wanted value on the window and its frame. */
        void write();

        /** After the window was mapped: write() now and again shortly. */
        void writeNowAndShortly();

        /** A property of the frame changed: where it was the opacity, ours is
            put back, a few times a second at most.
        */
        void framePropertyChanged (Atom property);

        /** The property's value for an alpha: 0xffffffff is opaque. */
        static juce::uint32 valueFor (float alpha) noexcept;

        static constexpr int maxFrameRewritesPerSecond = 10;

    private:
        void writeOnFrame();
        unsigned long wanted() const { return valueFor (alpha()); }
        std::optional<unsigned long> onFrame() const;
        void timerCallback() override;

        WindowConnection& connection;
        std::function<float()> alpha;
        Atom opacityAtom = None;

        juce::uint32 frameRewritesSince = 0;
        int frameRewrites = 0, lateWrites = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowOpacity)
    };
} // namespace platform
