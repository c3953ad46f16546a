#include "platform/accessibility/AccessibilityBridge.h"

namespace platform
{
    // On Windows the framework serves screen readers itself, through UI
    // Automation, from the same accessibility handlers the Linux bridge reads
    // (the window's and the face's names, the face's text, the menus): there is
    // no bus to join and nothing for the bridge to do.
    struct AccessibilityBridge::Impl
    {
    };

    AccessibilityBridge::AccessibilityBridge() = default;

    AccessibilityBridge::~AccessibilityBridge() = default;

    bool AccessibilityBridge::isEmbedded() const noexcept
    {
        return false;
    }

    int AccessibilityBridge::getEmbedCount() const noexcept
    {
        return 0;
    }

    int AccessibilityBridge::getListenerCount() const noexcept
    {
        return 0;
    }

    juce::String AccessibilityBridge::getBusName() const
    {
        return {};
    }

    // UI Automation's readers hear the keyboard from Windows itself, before
    // the window does: no key is ever handed on from here, and the key tap
    // that would ask does nothing on Windows.
    // UI Automation reads a menu item's shortcut from the framework's own
    // handlers; there is no bridge of ours to tell.
    void AccessibilityBridge::setMenuShortcuts (std::function<juce::KeyPress (const juce::String&)>) {}

    bool AccessibilityBridge::wantsKeys() const noexcept
    {
        return false;
    }

    void AccessibilityBridge::forwardKey (const atspi::DeviceEvent&, std::function<void (bool)> decided)
    {
        decided (false);
    }

    atspi::DeviceEvent atspi::deviceEventFor (bool, juce::uint32, juce::uint32, juce::uint32, juce::uint32, const juce::String&, const juce::String&)
    {
        return {};
    }
} // namespace platform
