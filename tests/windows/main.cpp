#include "application/TALVORINApplication.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The unit tests built for Windows, run under Wine (scripts/windows/wine-run.sh
// gives each run a Wine prefix and an Xvfb of its own, so nothing here looks
// for a display).
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // As the app's entry point does, so that the framework sets up as it does
    // for the app; the tests make their application objects themselves.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new TALVORINApplication(); };

    const juce::ScopedJuceInitialiser_GUI juce;

    return RUN_ALL_TESTS();
}
