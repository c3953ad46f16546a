/*
 * Refreshes the C library's zone through tzset() on Linux and BSD only.
 */
#include "platform/process/TimeZone.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
    #include <ctime>
#endif

namespace platform
{
    void followTimeZoneChanges()
    {
#if JUCE_LINUX || JUCE_BSD
        ::tzset();
#endif
    }
} // namespace platform
