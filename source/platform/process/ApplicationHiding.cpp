/*
 * Hides the process on macOS; elsewhere it minimises each top-level window through its peer.
 */
#include "platform/process/ApplicationHiding.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{
    void hideApplication()
    {
#if JUCE_MAC
        juce::Process::hide();
#else
        // Windows without a peer are skipped, having no native window to minimise.
        for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
            if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i))
                if (auto* peer = window->getPeer(); peer != nullptr && window->isOnDesktop())
                    peer->setMinimised (true);
#endif
    }
} // namespace platform
