#pragma once

#include <functional>

namespace platform
{
    /** Hides the whole application without ending it.

        macOS hides every window of the app at once. X11 has no such notion, so
        there every top-level window is minimised instead: the window manager keeps
        it in its task list, from which the user brings the clock back.
    */
    void hideApplication();

    /** Called at every hideApplication(), after the windows were asked to
        minimise: where a window manager cannot minimise, the application says
        what hiding does instead. One at a time; nullptr for none.
    */
    void setAfterHiding (std::function<void()> afterHiding);
} // namespace platform
