/*
 * Changes the window's bar in swap() while the face is kept from fitting the window to itself,
 * then has layOutAround() work out the window's bounds from the face's size and the old centre.
 * Afterwards the object listens to the window: componentMovedOrResized() puts resizes it did not
 * make itself to answerFor(), and stops listening, lets the size be, or lays out again from the
 * values swap() recorded.
 */
#include "platform/menus/MenuBarSwap.h"

#include "platform/debug/DebugChannel.h"

namespace platform
{
    MenuBarSwap::MenuBarSwap (juce::DocumentWindow& w)
        : window (w)
    {
    }

    MenuBarSwap::~MenuBarSwap()
    {
        stopWatching();
    }

    void MenuBarSwap::stopWatching()
    {
        window.removeComponentListener (this);
    }

    MenuBarSwap::LateSize MenuBarSwap::answerFor (juce::uint32 msSinceSwap, bool madeByUser, bool faceAsLaidOut) noexcept
    {
        // The limit itself still counts as late: at 2000 ms a changed face is laid out again, at
        // 2001 ms the watch ends.
        if (madeByUser || msSinceSwap > lateAnswerMs)
            return LateSize::stopWatching;

        return faceAsLaidOut ? LateSize::leave : LateSize::layOutAgain;
    }

    //==============================================================================
    void MenuBarSwap::swap (juce::MenuBarModel* bar, const std::function<void()>& prepareBar)
    {
        auto* face = window.getContentComponent();
        const auto faceSize = face != nullptr ? face->getBounds() : juce::Rectangle<int>();
        const auto centre = window.getBounds().getCentre();

        debug::say (debug::Channel::menus, bar != nullptr ? "the window's bar comes back" : "the window's bar goes");

        // Kept, not owned, while the bar changes: an owned face would be fitted
        // to the window in between.
        if (face != nullptr)
            window.setContentOwned (face, false);

        window.setMenuBar (bar);

        if (prepareBar != nullptr)
            prepareBar();

        if (face == nullptr)
            return;

        layOutAround (*face, faceSize, centre);
        faceAfterSwap = faceSize.withZeroOrigin();
        centreAfterSwap = centre;
        swappedAt = juce::Time::getMillisecondCounter();
        window.removeComponentListener (this);
        window.addComponentListener (this);
    }

    void MenuBarSwap::layOutAround (juce::Component& face, juce::Rectangle<int> faceSize, juce::Point<int> centre)
    {
        // setBounds() calls componentMovedOrResized() before it returns; the flag keeps that call
        // from being judged as a late size.
        const juce::ScopedValueSetter<bool> busy (layingOut, true);
        window.setContentOwned (&face, false);
        // The border is read with the new bar state in place: a face of 800x600 in a border of 2
        // across and 50 down makes a window of 802x650.
        const auto border = window.getContentComponentBorder();
        window.setBounds (juce::Rectangle<int> (faceSize.getWidth() + border.getLeftAndRight(), faceSize.getHeight() + border.getTopAndBottom())
                              .withCentre (centre));
        window.setContentOwned (&face, true);
    }

    void MenuBarSwap::componentMovedOrResized (juce::Component&, bool, bool wasResized)
    {
        if (! wasResized || layingOut)
            return;

        // The user's drag of the grip or an edge: the mouse is down on a
        // component of the window.
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        auto* pressed = mouse.isDragging() ? mouse.getComponentUnderMouse() : nullptr;
        const auto madeByUser = pressed != nullptr && (pressed == &window || window.isParentOf (pressed));
        auto* face = window.getContentComponent();
        // Without a face nothing can differ, so layOutAgain is reached only with a face to
        // dereference.
        const auto faceAsLaidOut = face == nullptr || face->getBounds().withZeroOrigin() == faceAfterSwap;
        // Unsigned subtraction stays right when the counter wraps: from 4294967290 to 10 is 16 ms.
        const auto since = juce::Time::getMillisecondCounter() - swappedAt;

        switch (answerFor (since, madeByUser, faceAsLaidOut))
        {
            case LateSize::stopWatching:
                stopWatching();
                break;

            case LateSize::leave:
                break;

            case LateSize::layOutAgain:
                debug::say (debug::Channel::menus, "a size of " + juce::String (window.getWidth()) + "x" + juce::String (window.getHeight()) + " " + juce::String (since) + " ms after the swap, undone");
                layOutAround (*face, faceAfterSwap, centreAfterSwap);
                break;
        }
    }
} // namespace platform
