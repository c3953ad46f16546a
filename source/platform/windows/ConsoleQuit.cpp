#include "platform/process/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <windows.h>

namespace platform
{
    // Windows' counterpart of the quit signals: its console's control events.
    // Ctrl+C and Ctrl+Break in the console the clock writes to, the console
    // closed, the user logging off and the system shutting down all become the
    // application's systemRequestedQuit() on the message thread, as a quit from
    // the menu does. The handler runs on a thread the system starts for it; it
    // only sets a flag and posts the request.
    namespace
    {
        std::atomic<bool> caughtForLife { false }, requested { false };
        std::atomic<QuitSignals*> listener { nullptr };

        // After a close, log-off or shutdown event the system ends the process
        // as soon as the handler returns, or after about five seconds: the
        // handler waits, for a little less than that, for the clock to have
        // quit and left by itself with its own status.
        constexpr DWORD endingWaitMs = 4500;
        HANDLE ended = nullptr;

        void postQuitRequest()
        {
            if (listener.load() == nullptr)
                return; // kept in `requested` for the QuitSignals to come

            juce::MessageManager::callAsync ([] {
                if (listener.load() != nullptr && requested.exchange (false))
                    if (auto* app = juce::JUCEApplicationBase::getInstance())
                        app->systemRequestedQuit();
            });
        }

        BOOL WINAPI consoleControl (DWORD event)
        {
            requested = true;
            postQuitRequest();

            const bool ending = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;

            if (ending && ended != nullptr)
                ::WaitForSingleObject (ended, endingWaitMs);

            return TRUE;
        }
    } // namespace

    struct QuitSignals::Previous
    {
    };

    void QuitSignals::catchFromStartUp()
    {
        // Never signalled: the process's own end ends the waiting handler.
        ended = ::CreateEventW (nullptr, TRUE, FALSE, nullptr);
        caughtForLife = ::SetConsoleCtrlHandler (consoleControl, TRUE) != 0;
    }

    QuitSignals::QuitSignals (Scope scope)
    {
        if (! caughtForLife && scope == Scope::asTheProgramChose)
            return;

        if (! caughtForLife && ::SetConsoleCtrlHandler (consoleControl, TRUE) == 0)
            return;

        listening = true;
        listener = this;

        // A request that came while the framework was still starting.
        if (requested)
            postQuitRequest();
    }

    QuitSignals::~QuitSignals()
    {
        if (! listening)
            return;

        listener = nullptr;

        if (! caughtForLife)
            ::SetConsoleCtrlHandler (consoleControl, FALSE);
    }

} // namespace platform
