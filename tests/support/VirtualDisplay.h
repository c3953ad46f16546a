#pragma once

namespace test
{
    /** Makes sure this test process talks to an X server of its own.

        The first call starts Xvfb on a free display number (never the user's
        display) and points DISPLAY at it; the server is stopped when the process
        ends. The test runner's main() calls it before the framework starts, so
        tests themselves never need to.
    */
    void useVirtualDisplay();
} // namespace test
