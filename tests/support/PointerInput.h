#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace test
{
    /** Drags the pointer from one point of the screen to another with the
        first button held, through XTest on the test's display, as a hand on a
        mouse would: press, a few moves, release, the message loop running
        between them so that the framework sees each as it comes.
    */
    void dragPointer (juce::Point<int> from, juce::Point<int> to, int steps = 10);
} // namespace test
