#pragma once

// For the platform's own .cpp files that speak to the X server; nothing
// outside source/platform includes it.
#include "platform/x11/ReadingTurns.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <optional>

namespace platform
{
    /** A long-lived connection of our own to the X server, watching one of the
        framework's native windows, the window manager's frame around it and the
        root.

        JUCE's own display connection is not part of its public API, and it hands
        nobody the events it reads. A connection of ours can set properties on
        the window and, selecting events on the window, its frame and the root,
        hears what the window manager does to them. What it hears goes to one
        Listener, sorted by the window it concerns; only the server's own map,
        unmap, destroy and reparent events are believed, since any client can
        send the window a forged one. The frame is followed as the window is
        mapped and reparented.
    */
    class WindowConnection final : private juce::AsyncUpdater
    {
    public:
        struct Listener
        {
            virtual ~Listener() = default;

            /** The first look at every event, before it is sorted (an
                extension's events, say); true takes it.
            */
            virtual bool takeEvent (const XEvent&) { return false; }

            virtual void rootPropertyChanged (const XPropertyEvent&) {}
            virtual void frameMoved() {} // the frame's position changed, not just its size
            virtual void framePropertyChanged (Atom) {}

            virtual void windowMapped() {}
            virtual void windowUnmapped() {}
            virtual void windowExposed() {} // the last of a burst of Expose events
            virtual void windowConfigured (juce::Point<int>) {} // the server's own ConfigureNotify, with the window's size
            virtual void windowReparented() {}
            virtual void windowPropertyChanged (Atom) {}
        };

        explicit WindowConnection (Listener&);
        ~WindowConnection() override;

        /** False where no connection could be opened; nothing else may be used then. */
        bool isValid() const noexcept { return display != nullptr; }

        ::Display* getDisplay() const noexcept { return display; }
        ::Window getWindow() const noexcept { return client; }
        ::Window getFrame() const noexcept { return frame; }

        /** Whether the server has the watched window mapped. */
        bool isMapped() const noexcept { return mapped; }

        Atom atom (const char* name) const { return XInternAtom (display, name, False); }

        /** Format-32 properties are passed to Xlib as longs, whatever their size. */
        void setCardinal (::Window target, Atom property, Atom type, unsigned long value) const;

        /** Follows `window` from now on: the framework's previous native window
            is gone by now, and its events simply stop.
        */
        void watch (::Window window);

        /** Where the server has the watched window, in its own pixels. */
        std::optional<juce::Rectangle<int>> serverBounds();

        /** Makes the framework ask the server where its window is: it answers any
            ConfigureNotify so. Sent with no event mask, it reaches only the client
            that made the window, never the window manager.
        */
        void sendConfigureNotify();

        /** Reads what has arrived. Also run after our own requests: Xlib may have
            queued events while it waited for a reply, and the connection will
            not then look readable.
        */
        void readEvents();

        /** Has the events that round trips left in Xlib's queue read soon; for
            callers outside the reader.
        */
        void readQueuedEventsSoon();

    private:
        void handleAsyncUpdate() override { readEvents(); }
        void handle (const XEvent&);
        void findFrame();

        Listener& listener;
        ::Display* display = nullptr;
        ReadingTurns turns { [this] { readEvents(); } };
        ::Window root = 0, client = 0, frame = 0;
        juce::Point<int> framePosition { -1, -1 };
        bool reading = false, mapped = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowConnection)
    };
} // namespace platform
