#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{
    class WindowMenuBar;

    //==============================================================================
    /** The application's main menu bar.

        On macOS this is the global bar at the top of the screen. Elsewhere there is
        no such thing, so each main window shows the installed model in a bar of its
        own (see WindowMenuBar).
    */
    struct MainMenu
    {
        /** Installs a model, or removes it with nullptr. The caller keeps ownership
            and must remove the model before deleting it.
        */
        static void setModel (juce::MenuBarModel* model);

        static juce::MenuBarModel* getModel() noexcept;

        /** For WindowMenuBar: a window's bar shows the installed model from
            now on (it is given the one installed now), until it is removed.
        */
        static void addWindowBar (WindowMenuBar& bar);
        static void removeWindowBar (WindowMenuBar& bar);
    };
} // namespace platform
