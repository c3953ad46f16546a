#include "application/TALVORINApplication.h"
#include "support/VirtualDisplay.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // No test meets the user's session bus (a desktop's global menu there would
    // take the windows' bars away): those that want one start their own.
    ::unsetenv ("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv ("XDG_RUNTIME_DIR");

    // The framework connects to the X server as it starts, so the private server
    // must be up before it; merely listing the tests needs none.
    if (! testing::GTEST_FLAG (list_tests))
        test::useVirtualDisplay();

    test::endRunOnQuitSignals();

    // Registering the factory, as the app's entry point does, makes the framework
    // set up X11 as it does for the app: thread support and its lenient error
    // handlers. The tests make their application objects themselves.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new TALVORINApplication(); };

    const juce::ScopedJuceInitialiser_GUI juce;

    // Taking this for an app, the framework has turned Ctrl+C into a note for an
    // app's message loop, which no test runs: here it must end the run. Only the
    // tests of the clock's own handling put it in place, and only while they run.
    test::endRunOnQuitSignals();

    return RUN_ALL_TESTS();
}
