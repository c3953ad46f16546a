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

    /** Makes SIGINT, SIGTERM and SIGHUP (those not ignored when the run started)
        end the test run at once with their default status, taking the private X server with them (a signal sent to
        this process alone would otherwise leave it running). Call it again after
        anything that puts a handler of its own in place: the framework sets one
        for SIGINT as it starts.
    */
    void endRunOnQuitSignals();

    /** Whether SIGINT, SIGHUP or SIGQUIT was ignored when this test program
        started (as a script's background job, under nohup): such a signal stays
        ignored, here as in the app.
    */
    bool ignoredWhenTheRunStarted (int sig);
} // namespace test
