// The framework's X11 types are public only on request; its table of Xlib's
// functions is one of them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/x11/FrameworkEventReading.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
    #include "platform/x11/ConfigureCoalescing.h"
    #include "platform/x11/ReadingTurns.h"

    // The loop's way to run the callback of one descriptor, as a host's own
    // loop would; declared in the module's native folder only.
    #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace platform
{
#if JUCE_LINUX || JUCE_BSD
    namespace
    {
        // The table holds plain function pointers, so what they need is here.
        ReadingTurns* activeTurns = nullptr;
        ConfigureCoalescing* activeCoalescing = nullptr;
        juce::X11Symbols::XPending framePending = nullptr;
        juce::X11Symbols::XNextEvent frameNextEvent = nullptr;

        double now() { return juce::Time::getMillisecondCounterHiRes(); }

        // Puts what is due of what the coalescing kept at the head of the queue;
        // says whether there was any.
        bool endTurn (::Display* display, bool queueEmpty)
        {
            auto due = activeCoalescing->endTurn (now(), queueEmpty);

            for (auto& event : due)
                XPutBackEvent (display, &event);

            return ! due.empty();
        }

        // The framework's reader asks this before each event. So does its key
        // release handler, to see whether an auto-repeat press follows; a turn
        // that ends there makes it take a held key's release as real, which
        // only a storm at the window can cause.
        int pendingInTurns (::Display* display)
        {
            if (activeTurns == nullptr)
                return framePending (display);

            if (! activeTurns->mayTakeAnother (XQLength (display) > 0 || activeCoalescing->keepsAny()))
            {
                endTurn (display, XQLength (display) == 0);
                return 0;
            }

            const auto pending = framePending (display);

            if (pending == 0)
            {
                activeTurns->finished();

                if (endTurn (display, true))
                    activeTurns->readAgainSoon();
            }

            return pending;
        }

        int nextEventInTurns (::Display* display, XEvent* event)
        {
            const auto result = frameNextEvent (display, event);

            if (activeTurns == nullptr)
                return result;

            activeTurns->took();

            // A reader must be handed an event: the skipped ones count to the
            // turn, and once it has had its share, or nothing else is waiting,
            // the latest is handed over after all.
            while (! activeCoalescing->passes (*event, now()))
            {
                if (activeTurns->hasHadItsShare() || framePending (display) == 0)
                {
                    activeCoalescing->takeKept (event->xconfigure.event, *event, now());
                    break;
                }

                frameNextEvent (display, event);
                activeTurns->took();
            }

            return result;
        }
    } // namespace

    struct FrameworkEventReading::Hooks
    {
        explicit Hooks (int connection)
            : turns ([connection] { juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection); })
        {
        }

        ReadingTurns turns;
        ConfigureCoalescing coalescing;
    };
#else
    struct FrameworkEventReading::Hooks
    {
    };
#endif

    FrameworkEventReading::FrameworkEventReading()
    {
#if JUCE_LINUX || JUCE_BSD
        jassert (activeTurns == nullptr);

        auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = system != nullptr ? system->getDisplay() : nullptr;

        if (display == nullptr || activeTurns != nullptr)
            return;

        hooks = std::make_unique<Hooks> (XConnectionNumber (display));

        auto* symbols = juce::X11Symbols::getInstance();
        framePending = std::exchange (symbols->xPending, pendingInTurns);
        frameNextEvent = std::exchange (symbols->xNextEvent, nextEventInTurns);
        activeTurns = &hooks->turns;
        activeCoalescing = &hooks->coalescing;
#endif
    }

    FrameworkEventReading::~FrameworkEventReading()
    {
#if JUCE_LINUX || JUCE_BSD
        if (hooks == nullptr)
            return;

        auto* symbols = juce::X11Symbols::getInstance();

        if (symbols->xPending == pendingInTurns)
            symbols->xPending = framePending;

        if (symbols->xNextEvent == nextEventInTurns)
            symbols->xNextEvent = frameNextEvent;

        // What is kept back goes back to the queue for the framework's own reader.
        if (auto* system = juce::XWindowSystem::getInstanceWithoutCreating(); system != nullptr && system->getDisplay() != nullptr)
            endTurn (system->getDisplay(), true);

        activeTurns = nullptr;
        activeCoalescing = nullptr;
#endif
    }
} // namespace platform
