#include "platform/process/ApplicationHiding.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{
    namespace
    {
        std::function<void()>& afterHidingCall()
        {
            static std::function<void()> call;
            return call;
        }
    } // namespace

    void setAfterHiding (std::function<void()> afterHiding)
    {
        afterHidingCall() = std::move (afterHiding);
    }

    void hideApplication()
    {
#if JUCE_MAC
        juce::Process::hide();
#else
        for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
            if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i))
                if (auto* peer = window->getPeer(); peer != nullptr && window->isOnDesktop())
                    peer->setMinimised (true);
#endif

        if (auto& call = afterHidingCall())
            call();
    }
} // namespace platform
