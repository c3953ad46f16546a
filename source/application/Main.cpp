#include "application/TALVORINApplication.h"
#include "platform/process/QuitSignals.h"
#include "platform/process/StandardStreams.h"

namespace
{
    // As the program loads, before the framework starts: the standard streams
    // first, so that neither the signals' pipe nor anything after it can take
    // their place; then the quit signals, so that a request during start-up is
    // kept for the message loop instead of ending the clock with the signal's
    // default action. Here, in the app's own executable, and not in the code it
    // shares with the tests, which keep Ctrl+C's usual meaning.
    [[maybe_unused]] const bool preparedAtLoad = [] {
        platform::keepStandardStreamsOpen();
        platform::QuitSignals::catchFromStartUp();
        return true;
    }();
} // namespace

START_JUCE_APPLICATION (TALVORINApplication)
