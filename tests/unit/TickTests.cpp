// The framework's X11 types give the connection it paints on, whose errors a
// tick must not cause.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

// Before the X11 headers, whose macros clash with its names.
#include <gtest/gtest.h>

#include "application/TALVORINApplication.h"
#include "clock/MainComponent.h"
#include "support/MessagePump.h"

namespace
{
    int xErrors = 0;

    int countError (Display*, XErrorEvent* e)
    {
        ADD_FAILURE() << "X error " << (int) e->error_code << " for request " << (int) e->request_code;
        ++xErrors;
        return 0;
    }
} // namespace

TEST (ClockTick, TheClockRunsWithoutXErrorsWhereNoWindowManagerRuns)
{
    // The test's server runs no window manager, so none of its atoms exist there
    // unless somebody makes them.
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    XSync (display, False);
    xErrors = 0;
    auto* previous = XSetErrorHandler (countError);

    {
        TALVORINApplication app;
        app.initialise ({});
        auto* face = dynamic_cast<MainComponent*> (app.getMainWindow()->getContentComponent());
        ASSERT_NE (face, nullptr);

        // The test decides when the face ticks.
        face->getTicks().stop();

        for (int i = 0; i < 3; ++i)
        {
            face->tick();
            test::pumpMessages (300);
        }

        XSync (display, False);
        app.shutdown();
    }

    XSync (display, False);
    XSetErrorHandler (previous);
    EXPECT_EQ (xErrors, 0);
}
