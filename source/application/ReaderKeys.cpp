/*
 * Adapts the key tap's judge interface to the accessibility bridge, holding no state between keys.
 */
#include "application/ReaderKeys.h"

ReaderKeys::ReaderKeys (platform::AccessibilityBridge& b)
    : bridge (b)
{
}

ReaderKeys::~ReaderKeys() = default;

bool ReaderKeys::wantsKeys() const
{
    return bridge.wantsKeys();
}

void ReaderKeys::judge (const platform::TappedKey& key, std::function<void (bool)> decided)
{
    // The callback now belongs to this call; don't use it here afterwards.
    bridge.forwardKey (platform::atspi::deviceEventFor (key.pressed, key.keysym, key.keycode, key.state, key.time, key.text, key.keysymName),
                       std::move (decided));
}
