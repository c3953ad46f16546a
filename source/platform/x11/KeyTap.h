#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>
#include <memory>

namespace platform
{
    //==============================================================================
    /** One key press or release as the X server told it to the framework. */
    struct TappedKey
    {
        bool pressed = true;
        juce::uint32 keycode = 0; // the hardware code
        juce::uint32 keysym = 0; // at the state's level (shift, lock)
        juce::uint32 state = 0; // X's modifier and button mask
        juce::uint32 time = 0; // the server's milliseconds
        juce::String text; // what the key types, if anything
        juce::String keysymName; // "KP_Enter", "a"
    };

    //==============================================================================
    /** The framework's key events seen before the framework handles them, and
        held until someone else has had a say: a screen reader must hear each
        key first and may keep it (Orca's own commands never reach the window).

        It sits where Xlib turns what the server sent into events, for key
        presses and releases on the framework's connection only, so every key
        of every window of the clock passes it whatever component has focus.
        While the judge wants keys, each key is taken out of the queue and
        handed to the judge; once the judge has decided, keys it did not keep
        go back to the framework in the order they came, through the server
        (sent to the same window, so they arrive on the framework's socket and
        wake its reader like any other event). A key the judge has not decided
        within holdBound goes back as not kept: a silent judge never holds a key
        longer than that, and nothing here waits.

        While the judge wants no keys (no reader is listening), keys pass
        straight through: nothing is held and nothing is sent. One per process,
        made and deleted on the message thread.
    */
    class KeyTap final : private juce::AsyncUpdater,
                         private juce::Timer
    {
    public:
        struct Judge
        {
            virtual ~Judge() = default;

            /** Cheap, and called where Xlib reads: no X call in it. */
            virtual bool wantsKeys() const = 0;

            /** Calls decided (kept) once, now or later, on the message thread. */
            virtual void judge (const TappedKey& key, std::function<void (bool kept)> decided) = 0;
        };

        /** The longest a key is held for a judge that has not answered. */
        static constexpr int holdBoundMs = 300;

        explicit KeyTap (Judge& judge, int boundMs = holdBoundMs);
        ~KeyTap() override;

        /** How many keys are held now. */
        int getHeldCount() const noexcept { return (int) held.size(); }

        /** The longest any key was held so far, in milliseconds. */
        double getLongestHoldMs() const noexcept { return longestHoldMs; }

        struct Held;
        struct Hook;

    private:
        bool tapped (void* event);
        void handleAsyncUpdate() override;
        void timerCallback() override;
        void decide (juce::uint64 serial, bool kept);
        void handBack();

        Judge& judge;
        const int boundMs;
        std::deque<std::unique_ptr<Held>> held, resent;
        juce::uint64 nextSerial = 1;
        double longestHoldMs = 0.0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (KeyTap)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyTap)
    };
} // namespace platform
