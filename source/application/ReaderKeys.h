#pragma once

#include "platform/accessibility/AccessibilityBridge.h"
#include "platform/x11/KeyTap.h"

//==============================================================================
/** The clock's keys heard by the screen readers before the clock acts on them:
    the framework's key events, held by the tap while a reader listens for
    keys, are told to the readers through the bridge, and a key a reader
    consumes (Orca's own commands) never reaches the clock.

    Made after the window and the bridge, deleted before them.
*/
class ReaderKeys final : private platform::KeyTap::Judge
{
public:
    explicit ReaderKeys (platform::AccessibilityBridge& bridge);
    ~ReaderKeys() override;

private:
    bool wantsKeys() const override;
    void judge (const platform::TappedKey& key, std::function<void (bool kept)> decided) override;

    platform::AccessibilityBridge& bridge;
    platform::KeyTap tap { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReaderKeys)
};
