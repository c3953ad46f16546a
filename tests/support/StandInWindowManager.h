#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace test
{
    /** The parts of a window manager that the clock's platform layer answers to,
        played on a connection of the test's own in the test's private server.

        Each part is switched on by its call, so a test shows exactly the
        behaviour it is about; the server is the test process's own, so nothing
        lingers into other tests. Call pump() (pumpUntil's conditions do) to let
        it handle what has arrived.
    */
    class StandInWindowManager final
    {
    public:
        StandInWindowManager();
        ~StandInWindowManager();

        /** Announces itself as EWMH has it (a check window naming itself) with
            these atoms in _NET_SUPPORTED; with stale, the check window does not
            name itself, as after a window manager has gone.
        */
        void announce (const juce::StringArray& supported, bool stale = false);

        /** Takes the root's redirection: maps what asks to be mapped and, like
            weston, ignores every request to move or resize.
        */
        void refuseClientMoves();

        /** Puts the component's native window into a frame of ours at the given
            place, as reparenting window managers do; returns the frame.
        */
        unsigned long frame (juce::Component& window, juce::Point<int> at);

        /** Moves a frame without a word to the window inside, as weston does. */
        void moveFrame (unsigned long frame, juce::Point<int> to);

        void setCardinal (unsigned long window, const char* name, unsigned long value);
        void setCardinals (unsigned long window, const char* name, const std::vector<unsigned long>& values);
        std::optional<unsigned long> cardinal (unsigned long window, const char* name);

        /** Puts the server's pointer there, as a user's hand would. */
        void warpPointer (juce::Point<int> screenPosition);

        /** Where the server holds the component's native window, root-relative. */
        juce::Point<int> serverPosition (juce::Component& window);

        unsigned long rootWindow() const;

        /** Notes the structure and property events of a window from here on, in
            the order the server sent them, as "MapNotify", "UnmapNotify" and
            "PropertyNotify NAME".
        */
        void observe (unsigned long window);
        juce::StringArray observed;

        /** Pumps messages until the framework has handled what the server sent the
            component's window before this call, requests of other clients made
            just before included; false if it did not within the bound. The
            framework answers a selection request for one of its windows as it
            comes to it in its queue, with no other effect when it has nothing
            on offer.
        */
        bool waitUntilHandled (juce::Component& window, int timeoutMilliseconds = 5000);

        /** Handles what has arrived; returns true, to sit inside conditions. */
        bool pump();

        /** The data of each _NET_WM_MOVERESIZE message a client sent, in order. */
        std::vector<std::array<long, 5>> moveResizeRequests;

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;

        JUCE_DECLARE_NON_COPYABLE (StandInWindowManager)
    };

    /** The component's native window id. */
    unsigned long nativeWindowOf (juce::Component& window);
} // namespace test
