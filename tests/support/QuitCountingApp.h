#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace test
{
    /** Stands in for the application object, counting the quit requests it gets. */
    struct QuitCountingApp final : public juce::JUCEApplication
    {
        const juce::String getApplicationName() override { return "Probe "; }
        const juce::String getApplicationVersion() override { return "0"; }
        void initialise (const juce::String&) override {}
        void shutdown() override {}
        void systemRequestedQuit() override { ++quitRequests; }

        int quitRequests = 0;
    };
} // namespace test
