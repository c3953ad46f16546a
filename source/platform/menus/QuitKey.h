#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{
    //==============================================================================
    /** Ctrl+Q in a window asks the application to quit, as the application
        menu's "Quit" does, whatever has keyboard focus inside the window: it
        listens on the window itself, where every unused key arrives. On macOS
        the system's own menu has the key, and this does nothing.
    */
    class QuitKey final : private juce::KeyListener
    {
    public:
        explicit QuitKey (juce::Component& window);
        ~QuitKey() override;

        /** The key, also shown beside the menu's item. */
        static juce::KeyPress key();

        /** What the key and the menu's item do: the running application's
            systemRequestedQuit(), where there is one.
        */
        static void requestQuit();

    private:
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override;

        juce::Component& window;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitKey)
    };
} // namespace platform
