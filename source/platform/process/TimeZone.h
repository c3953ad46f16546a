#pragma once

namespace platform
{
    /** Makes the next reading of local time use the system's time zone as it is
        now, not as it was when the process first read it.

        The framework reads local time with localtime_r(), which glibc answers
        from the zone it loaded once; the system's zone changes by replacing
        /etc/localtime (timedatectl points the link elsewhere, others rename a
        file over it or rewrite it). tzset() looks at the file again: one stat(),
        and a new load only when the file is another one or has been modified,
        as glibc tells by its device, inode and modification time in whole
        seconds. A zone set with TZ stays as it is. Call it before each reading
        that is shown; on other systems it does nothing.
    */
    void followTimeZoneChanges();
} // namespace platform
