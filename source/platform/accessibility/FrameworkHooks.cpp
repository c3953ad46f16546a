// The framework's four native accessibility hooks, for Linux, where JUCE 7
// leaves them empty. This file is compiled into talvorin_juce in place of the
// module's own juce_gui_basics.cpp, which it includes: the hooks use names
// private to that translation unit (InternalAccessibilityEvent, the nested
// AccessibilityNativeImpl), so a framework that renames or reshapes them stops
// this file compiling rather than leaving the bridge silently deaf. Everything
// else of the bridge uses the framework's public API.

#define JUCE_NATIVE_ACCESSIBILITY_INCLUDED 1

#include <juce_gui_basics/juce_gui_basics.cpp>

#include "FrameworkEvents.h"

namespace
{
    platform::accessibility::FrameworkEventSink* installedSink = nullptr;

    void send (const juce::AccessibilityHandler& handler, platform::accessibility::FrameworkEvent event)
    {
        if (installedSink != nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr
            && juce::MessageManager::getInstanceWithoutCreating()->isThisTheMessageThread())
            installedSink->frameworkEvent (handler, event);
    }
} // namespace

void platform::accessibility::setFrameworkEventSink (FrameworkEventSink* sink)
{
    installedSink = sink;
}

namespace juce
{
    // Nothing is kept per handler: the bridge finds handlers through the
    // public tree and names them by address.
    class AccessibilityHandler::AccessibilityNativeImpl
    {
    public:
        explicit AccessibilityNativeImpl (AccessibilityHandler&) {}
    };

    void AccessibilityHandler::notifyAccessibilityEvent (AccessibilityEvent event) const
    {
        using E = platform::accessibility::FrameworkEvent;

        switch (event)
        {
            case AccessibilityEvent::valueChanged:
                send (*this, E::valueChanged);
                break;
            case AccessibilityEvent::titleChanged:
                send (*this, E::titleChanged);
                break;
            case AccessibilityEvent::structureChanged:
                send (*this, E::structureChanged);
                break;
            case AccessibilityEvent::textSelectionChanged:
                send (*this, E::textSelectionChanged);
                break;
            case AccessibilityEvent::textChanged:
                send (*this, E::textChanged);
                break;
            case AccessibilityEvent::rowSelectionChanged:
                send (*this, E::rowSelectionChanged);
                break;
        }
    }

    void AccessibilityHandler::postAnnouncement (const String& announcementString, AnnouncementPriority)
    {
        if (installedSink != nullptr)
            installedSink->announcement (announcementString);
    }

    AccessibilityNativeHandle* AccessibilityHandler::getNativeImplementation() const
    {
        return nullptr;
    }

    void notifyAccessibilityEventInternal (const AccessibilityHandler& handler, InternalAccessibilityEvent event)
    {
        using E = platform::accessibility::FrameworkEvent;

        switch (event)
        {
            case InternalAccessibilityEvent::elementCreated:
                send (handler, E::elementCreated);
                break;
            case InternalAccessibilityEvent::elementDestroyed:
                send (handler, E::elementDestroyed);
                break;
            case InternalAccessibilityEvent::elementMovedOrResized:
                send (handler, E::elementMovedOrResized);
                break;
            case InternalAccessibilityEvent::focusChanged:
                send (handler, E::focusChanged);
                break;
            case InternalAccessibilityEvent::windowOpened:
                send (handler, E::windowOpened);
                break;
            case InternalAccessibilityEvent::windowClosed:
                send (handler, E::windowClosed);
                break;
        }
    }
} // namespace juce
