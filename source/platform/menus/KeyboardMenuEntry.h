#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace platform
{
    //==============================================================================
    /** Alt pressed and released with nothing in between: no other key, no other
        modifier and no mouse button. Fed every change of the modifier keys, it
        says which change completes such a tap.
    */
    class AltTap final
    {
    public:
        /** True when `now` ends a tap. */
        bool modifiersChanged (juce::ModifierKeys now) noexcept;

        /** A key other than a modifier: the Alt held now is part of a shortcut. */
        void otherKeyPressed() noexcept { armed = false; }

    private:
        juce::ModifierKeys last;
        bool armed = false;
    };

    //==============================================================================
    /** The keyboard's way into a window's menus, by the conventions of Linux
        desktops: F10 (GTK, KDE, Windows) or a tap of Alt on its own (KDE,
        Windows) opens the first menu. From there the open menu has the keys:
        Left and Right along the bar, Up and Down along the items, Return picks
        and Escape leaves. F10 again closes an open menu, however it was opened,
        as does a tap of Alt that still reaches the window (with the pointer
        over it), as on those desktops.

        It hears the window's keys whatever has keyboard focus inside it (the
        face, a title bar button, nothing), since unused keys travel up to the
        window. The framework tells a window of a change of the modifier keys
        through modifierKeysChanged() only, so the window passes those on.

        What opens the menus is the caller's: the window's own bar shows its
        first menu; a window whose bar is elsewhere (a desktop's global menu)
        can open its menus under its title bar instead. On macOS the system has
        its own keyboard route to the menu bar, and this does nothing.
    */
    class KeyboardMenuEntry final : private juce::KeyListener
    {
    public:
        KeyboardMenuEntry (juce::Component& window, std::function<void()> openFirstMenu);
        ~KeyboardMenuEntry() override;

        /** Call from the window's own modifierKeysChanged(). */
        void modifierKeysChanged (const juce::ModifierKeys& modifiers);

        /** An open menu has the keyboard, not the window: the menus' windows are
            listened to as they are made, so that F10 closes them too.
        */
        void hearKeysOf (juce::Component& menuWindow);
        void stopHearingKeysOf (juce::Component& menuWindow);

        /** The key that opens the menus (F10, without modifiers: Shift+F10 is a
            context menu's).
        */
        static bool opensMenus (const juce::KeyPress& key) noexcept;

    private:
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
        void enter();

        juce::Component& window;
        std::function<void()> openFirstMenu;
        AltTap altTap;
        juce::Point<int> pointerAtAlt;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardMenuEntry)
    };
} // namespace platform
