#pragma once

#include <optional>
#include <set>

namespace platform
{
    //==============================================================================
    /** Turns a global menu panel's opened and closed events for top-level menus
        into one activation and one deactivation per real use.

        Panels "preload": after reading a layout they send `opened` for every
        top-level menu and never `closed`. So nothing is decided at an event:
        the caller waits the delay each event returns since the last one and
        then calls decide(). More than one menu open while inactive is a
        preload, and is forgotten. Moving along the bar (A closed then B
        opened, or B opened then A closed) changes nothing.
    */
    class MenuUse
    {
    public:
        static constexpr int openedDelayMs = 100;
        static constexpr int closedDelayMs = 150;

        int opened (int topLevelItem);
        int closed (int topLevelItem);

        /** The new state when it changes: true activated, false deactivated. */
        std::optional<bool> decide();

        bool isActive() const noexcept { return active; }

    private:
        std::set<int> open;
        bool active = false;
    };
} // namespace platform
