#include "platform/process/TimeZone.h"

#include <ctime>

namespace platform
{
    // The C runtime reads the zone (GetTimeZoneInformation, or TZ) once and
    // keeps it; Windows announces a change with WM_TIMECHANGE and
    // WM_SETTINGCHANGE, but only to the windows that hear broadcasts, after the
    // registry already holds the new zone. Reading it again before each shown
    // second costs one system call and follows the change within a second
    // however it was announced, as tzset() does on Linux.
    void followTimeZoneChanges()
    {
        ::_tzset();
    }
} // namespace platform
