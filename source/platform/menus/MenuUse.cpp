#include "platform/menus/MenuUse.h"

namespace platform
{
    int MenuUse::opened (int topLevelItem)
    {
        open.insert (topLevelItem);
        return openedDelayMs;
    }

    int MenuUse::closed (int topLevelItem)
    {
        open.erase (topLevelItem);
        return closedDelayMs;
    }

    std::optional<bool> MenuUse::decide()
    {
        if (open.empty())
        {
            if (! active)
                return {};

            active = false;
            return false;
        }

        if (open.size() == 1)
        {
            if (active)
                return {};

            active = true;
            return true;
        }

        // Several at once: a preload when nothing was in use. In use, it is a move
        // along the bar whose closing has not come yet.
        if (! active)
            open.clear();

        return {};
    }
} // namespace platform
