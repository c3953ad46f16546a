#include "platform/menus/KeyboardMenuEntry.h"

namespace platform
{
    bool AltTap::modifiersChanged (juce::ModifierKeys now) noexcept
    {
        const auto keys = now.withoutMouseButtons().getRawFlags();
        const auto before = last.withoutMouseButtons().getRawFlags();
        const auto alone = juce::ModifierKeys::altModifier;
        last = now;

        if (now.isAnyMouseButtonDown())
        {
            armed = false;
            return false;
        }

        if (keys == alone && before == 0)
        {
            armed = true;
            return false;
        }

        const auto tapped = armed && keys == 0 && before == alone;
        armed = false;
        return tapped;
    }

    //==============================================================================
    KeyboardMenuEntry::KeyboardMenuEntry (juce::Component& w, std::function<void()> open)
        : window (w),
          openFirstMenu (std::move (open))
    {
#if ! JUCE_MAC
        window.addKeyListener (this);
#endif
    }

    KeyboardMenuEntry::~KeyboardMenuEntry()
    {
#if ! JUCE_MAC
        window.removeKeyListener (this);
#endif
    }

    bool KeyboardMenuEntry::opensMenus (const juce::KeyPress& key) noexcept
    {
        return key == juce::KeyPress (juce::KeyPress::F10Key);
    }

    bool KeyboardMenuEntry::keyPressed (const juce::KeyPress& key, juce::Component*)
    {
        altTap.otherKeyPressed();

        if (! opensMenus (key))
            return false;

        enter();
        return true;
    }

    void KeyboardMenuEntry::modifierKeysChanged (const juce::ModifierKeys& modifiers)
    {
#if ! JUCE_MAC
        // A window manager that moves windows by Alt and a drag keeps the button
        // and the motion to itself; the window sees only Alt going down and up
        // again, with the pointer somewhere else by then (asked of the server:
        // the framework's own idea of it is from the last event it had).
        const auto pointer = juce::Desktop::getMousePosition();

        if (modifiers.isAltDown())
            pointerAtAlt = pointer;

        if (altTap.modifiersChanged (modifiers) && pointer == pointerAtAlt)
            if (auto* peer = window.getPeer(); peer != nullptr && peer->isFocused())
                enter();
#else
        juce::ignoreUnused (modifiers);
#endif
    }

    void KeyboardMenuEntry::hearKeysOf (juce::Component& menuWindow)
    {
        menuWindow.addKeyListener (this);
    }

    void KeyboardMenuEntry::stopHearingKeysOf (juce::Component& menuWindow)
    {
        menuWindow.removeKeyListener (this);
    }

    void KeyboardMenuEntry::enter()
    {
        // Whichever menu is open, the same keys close it, as they do on the
        // desktops these conventions come from.
        if (! juce::PopupMenu::dismissAllActiveMenus() && openFirstMenu != nullptr)
            openFirstMenu();
    }
} // namespace platform
