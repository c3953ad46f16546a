/*
 * Registers itself on the window for its own lifetime, so the window must outlive it; keyPressed()
 * consumes key() and lets other keys travel on.
 */
#include "platform/menus/QuitKey.h"

namespace platform
{
    QuitKey::QuitKey (juce::Component& w)
        : window (w)
    {
#if ! JUCE_MAC
        window.addKeyListener (this);
#endif
    }

    QuitKey::~QuitKey()
    {
#if ! JUCE_MAC
        window.removeKeyListener (this);
#endif
    }

    juce::KeyPress QuitKey::key()
    {
        // A text character of 0 matches whichever character comes with the press.
        return juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0);
    }

    void QuitKey::requestQuit()
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }

    bool QuitKey::keyPressed (const juce::KeyPress& pressed, juce::Component*)
    {
        if (pressed != key())
            return false;

        requestQuit();
        return true;
    }
} // namespace platform
