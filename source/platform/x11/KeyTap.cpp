// The framework's X11 types are public only on request; the tap needs its
// connection and its lock.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/x11/KeyTap.h"

#if JUCE_LINUX || JUCE_BSD
    #include <X11/Xlibint.h>
#endif

namespace platform
{
#if JUCE_LINUX || JUCE_BSD
    namespace
    {
        // X's KeyPress, whose macro the framework's headers take away (it
        // clashes with juce::KeyPress).
        constexpr int keyPressType = 2;

        // How often held keys are looked at while there are any (never at idle).
        constexpr int holdCheckMs = 10;

        // Keys sent back and not yet seen again; more than a burst of typing
        // would leave, so that one lost on its way (its window gone) is
        // forgotten rather than kept for ever.
        constexpr size_t resentLimit = 64;

        ::Display* frameworkDisplay()
        {
            auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
            return system != nullptr ? system->getDisplay() : nullptr;
        }

        bool sameKey (const XEvent& a, const XEvent& b)
        {
            return a.type == b.type && a.xkey.window == b.xkey.window && a.xkey.keycode == b.xkey.keycode
                   && a.xkey.time == b.xkey.time && a.xkey.state == b.xkey.state;
        }
    } // namespace

    struct KeyTap::Held
    {
        XEvent event {};
        juce::uint64 serial = 0;
        double since = 0.0;
        bool asked = false, decided = false, kept = false;
    };

    // Xlib keeps one converter per display and event type, with no room for a
    // pointer of ours: the one tap is found through these.
    struct KeyTap::Hook
    {
        using Converter = Bool (*) (::Display*, XEvent*, xEvent*);

        static inline KeyTap* tap = nullptr;
        static inline ::Display* display = nullptr;
        static inline Converter pressConverter = nullptr, releaseConverter = nullptr;

        static Bool convert (::Display* d, XEvent* event, xEvent* wire)
        {
            const auto type = wire->u.u.type & 0x7f;
            auto* before = type == keyPressType ? pressConverter : releaseConverter;

            if (before == nullptr || ! before (d, event, wire))
                return False;

            // False: Xlib drops the event instead of queueing it.
            return tap != nullptr && d == display && tap->tapped (event) ? False : True;
        }
    };

    //==============================================================================
    KeyTap::KeyTap (Judge& j, int bound)
        : judge (j),
          boundMs (bound)
    {
        auto* display = frameworkDisplay();

        if (display == nullptr || Hook::tap != nullptr)
            return;

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        Hook::display = display;
        Hook::pressConverter = XESetWireToEvent (display, keyPressType, Hook::convert);
        Hook::releaseConverter = XESetWireToEvent (display, KeyRelease, Hook::convert);
        Hook::tap = this;
    }

    KeyTap::~KeyTap()
    {
        cancelPendingUpdate();

        if (Hook::tap != this)
            return;

        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            XESetWireToEvent (Hook::display, keyPressType, Hook::pressConverter);
            XESetWireToEvent (Hook::display, KeyRelease, Hook::releaseConverter);
            Hook::tap = nullptr;
        }

        // Nothing the user typed is lost with the tap.
        for (auto& key : held)
            key->decided = true;

        handBack();
    }

    //==============================================================================
    // Where Xlib reads: no X call here, only the queue.
    bool KeyTap::tapped (void* e)
    {
        const auto& event = *static_cast<const XEvent*> (e);

        if (event.xany.send_event)
        {
            for (auto it = resent.begin(); it != resent.end(); ++it)
            {
                if (sameKey ((*it)->event, event))
                {
                    resent.erase (resent.begin(), it + 1);
                    return false;
                }
            }
        }

        // Behind a held key every key waits, so that none overtakes another.
        if (held.empty() && ! judge.wantsKeys())
            return false;

        auto key = std::make_unique<Held>();
        key->event = event;
        key->serial = nextSerial++;
        key->since = juce::Time::getMillisecondCounterHiRes();
        held.push_back (std::move (key));
        triggerAsyncUpdate();
        return true;
    }

    void KeyTap::handleAsyncUpdate()
    {
        // Picked out first: looking a key up may read from the server (the
        // keymap, the first time), and so add keys to the queue meanwhile.
        std::vector<Held*> toDescribe;

        for (auto& key : held)
        {
            if (! key->asked)
            {
                key->asked = true;
                toDescribe.push_back (key.get());
            }
        }

        std::vector<std::pair<juce::uint64, TappedKey>> toAsk;

        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;

            for (auto* key : toDescribe)
            {
                auto xkey = key->event.xkey;
                char typed[64] = {};
                KeySym sym = NoSymbol;
                const auto length = XLookupString (&xkey, typed, (int) sizeof (typed) - 1, &sym, nullptr);
                const auto* name = sym != NoSymbol ? XKeysymToString (sym) : nullptr;

                TappedKey tapped;
                tapped.pressed = key->event.type == keyPressType;
                tapped.keycode = xkey.keycode;
                tapped.keysym = (juce::uint32) sym;
                tapped.state = xkey.state;
                tapped.time = (juce::uint32) xkey.time;
                tapped.text = juce::String::fromUTF8 (typed, juce::jmax (0, length));
                tapped.keysymName = name != nullptr ? juce::String (name) : juce::String();
                toAsk.emplace_back (key->serial, tapped);
            }
        }

        if (! held.empty() && ! isTimerRunning())
            startTimer (holdCheckMs);

        // The judge may decide at once, which changes the queue: asked by
        // serial, not by place.
        for (const auto& [serial, key] : toAsk)
            judge.judge (key, [weak = juce::WeakReference<KeyTap> (this), s = serial] (bool kept) {
                if (auto* self = weak.get())
                    self->decide (s, kept);
            });
    }

    void KeyTap::timerCallback()
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        for (auto& key : held)
            if (! key->decided && now - key->since >= boundMs)
                key->decided = true;

        handBack();
    }

    void KeyTap::decide (juce::uint64 serial, bool kept)
    {
        for (auto& key : held)
        {
            if (key->serial == serial && ! key->decided)
            {
                key->decided = true;
                key->kept = kept;
            }
        }

        handBack();
    }

    void KeyTap::handBack()
    {
        auto* display = Hook::display;
        const auto now = juce::Time::getMillisecondCounterHiRes();
        auto sent = false;

        while (! held.empty() && held.front()->decided)
        {
            auto key = std::move (held.front());
            held.pop_front();
            longestHoldMs = juce::jmax (longestHoldMs, now - key->since);

            if (key->kept || display == nullptr)
                continue;

            // Listed as sent before it goes: Xlib may read the server's
            // answer while it writes, and the key must be known by then.
            auto event = key->event;
            resent.push_back (std::move (key));

            if (resent.size() > resentLimit)
                resent.pop_front();

            // To the window's own client only (no event mask): the framework.
            {
                const juce::XWindowSystemUtilities::ScopedXLock lock;
                XSendEvent (display, event.xkey.window, False, NoEventMask, &event);
            }

            sent = true;
        }

        if (sent)
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            XFlush (display);
        }

        if (held.empty())
            stopTimer();
    }
#else
    struct KeyTap::Held
    {
    };

    KeyTap::KeyTap (Judge& j, int bound)
        : judge (j),
          boundMs (bound)
    {
    }

    KeyTap::~KeyTap() = default;

    bool KeyTap::tapped (void*) { return false; }
    void KeyTap::handleAsyncUpdate() {}
    void KeyTap::timerCallback() {}
    void KeyTap::decide (juce::uint64, bool) {}
    void KeyTap::handBack() {}
#endif
} // namespace platform
