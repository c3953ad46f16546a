#include "platform/x11/KeyTap.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

// X's KeyPress, whose name is the framework's class's here.
constexpr int xKeyPress = KeyPress;
#undef KeyPress

using platform::KeyTap;
using platform::TappedKey;

namespace
{
    // A window that notes the keys the framework gives it.
    struct KeyWindow final : public juce::Component
    {
        KeyWindow()
        {
            setWantsKeyboardFocus (true);
            setBounds (20, 20, 120, 60);
            addToDesktop (0);
            setVisible (true);
        }

        bool keyPressed (const juce::KeyPress& key) override
        {
            pressed.add (juce::String::charToString (key.getTextCharacter()));
            return true;
        }

        juce::StringArray pressed;
    };

    // Decides as the test says: keep, let pass, or never answer.
    struct StubJudge final : public KeyTap::Judge
    {
        bool wantsKeys() const override { return wanted; }

        void judge (const TappedKey& key, std::function<void (bool)> decided) override
        {
            heard.push_back (key);
            waiting.push_back (std::move (decided));
        }

        void decide (size_t index, bool kept) { waiting.at (index) (kept); }

        bool wanted = true;
        std::vector<TappedKey> heard;
        std::vector<std::function<void (bool)>> waiting;
    };

    // Sends key events to the window from a connection of the test's own,
    // as a tool would (the tap cannot tell them from a keyboard's).
    struct Keyboard
    {
        Keyboard() { display = XOpenDisplay (nullptr); }
        ~Keyboard() { XCloseDisplay (display); }

        void type (juce::Component& window, KeySym sym, bool pressed = true)
        {
            XEvent event {};
            event.xkey.type = pressed ? xKeyPress : KeyRelease;
            event.xkey.display = display;
            event.xkey.window = (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
            event.xkey.root = DefaultRootWindow (display);
            event.xkey.time = ++time;
            event.xkey.keycode = XKeysymToKeycode (display, sym);
            event.xkey.same_screen = True;
            XSendEvent (display, event.xkey.window, False, pressed ? KeyPressMask : KeyReleaseMask, &event);
            XSync (display, False);
        }

        ::Display* display = nullptr;
        ::Time time = 1000;
    };
} // namespace

//==============================================================================
// A window on the tests' display, a judge, and a keyboard to type with.
class KeyTapTest : public ::testing::Test
{
protected:
    // The tap made, and the window on the server, before the first key.
    // Its bound is the real one, or one no busy machine reaches where a test
    // decides by hand.
    std::unique_ptr<KeyTap> tapped (int boundMs = KeyTap::holdBoundMs)
    {
        auto tap = std::make_unique<KeyTap> (judge, boundMs);
        test::pumpMessages (100);
        return tap;
    }

    KeyWindow window;
    StubJudge judge;
    Keyboard keyboard;
};

TEST_F (KeyTapTest, PassesKeysStraightOnWhileNobodyWantsThem)
{
    judge.wanted = false;
    const auto tap = tapped();

    keyboard.type (window, XK_a);
    ASSERT_TRUE (test::pumpUntil ([&] { return window.pressed.size() == 1; }));
    EXPECT_TRUE (judge.heard.empty());
}

TEST_F (KeyTapTest, KeysKeptNeverArriveAndTheRestArriveInTheirOrder)
{
    constexpr int longBoundMs = 60000;
    const auto tap = tapped (longBoundMs);

    for (KeySym sym : { (KeySym) XK_a, (KeySym) XK_b, (KeySym) XK_c })
        keyboard.type (window, sym);

    ASSERT_TRUE (test::pumpUntil ([&] { return judge.heard.size() == 3; })) << "heard " << judge.heard.size();
    EXPECT_EQ (tap->getHeldCount(), 3);
    EXPECT_EQ (judge.heard[0].keysymName, "a");
    EXPECT_EQ (judge.heard[0].text, "a");
    EXPECT_TRUE (judge.heard[0].pressed);

    // Decided out of order: the third waits for the first, the kept second
    // never arrives.
    judge.decide (2, false);
    judge.decide (1, true);
    test::pumpMessages (100);
    EXPECT_TRUE (window.pressed.isEmpty()) << window.pressed.joinIntoString (" ");

    judge.decide (0, false);
    ASSERT_TRUE (test::pumpUntil ([&] { return window.pressed.size() == 2; })) << window.pressed.joinIntoString (" ");
    EXPECT_EQ (window.pressed.joinIntoString (" "), "a c");
    EXPECT_EQ (tap->getHeldCount(), 0);

    // What went back is not taken for a new key.
    test::pumpMessages (100);
    EXPECT_EQ (judge.heard.size(), 3u);

    keyboard.type (window, XK_a, false);
    ASSERT_TRUE (test::pumpUntil ([&] { return judge.heard.size() == 4; }));
    EXPECT_FALSE (judge.heard[3].pressed);
}

TEST_F (KeyTapTest, ASilentJudgeHoldsAKeyNoLongerThanTheBound)
{
    const auto tap = tapped();

    const auto start = juce::Time::getMillisecondCounterHiRes();
    keyboard.type (window, XK_a);
    ASSERT_TRUE (test::pumpUntil ([&] { return window.pressed.size() == 1; }, 5000));
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_GE (tap->getLongestHoldMs(), KeyTap::holdBoundMs);
    // Generous: a wait of seconds is the fault, not a busy machine.
    EXPECT_LT (took, KeyTap::holdBoundMs * 5) << "took " << took << " ms";

    // An answer after the bound changes nothing.
    judge.decide (0, true);
    test::pumpMessages (50);
    EXPECT_EQ (window.pressed.size(), 1);
}

TEST_F (KeyTapTest, KeysHeldAsTheTapGoesReachTheWindow)
{
    {
        constexpr int longBoundMs = 60000;
        const auto tap = tapped (longBoundMs);
        keyboard.type (window, XK_a);
        ASSERT_TRUE (test::pumpUntil ([&] { return tap->getHeldCount() == 1 && judge.heard.size() == 1; }));
    }

    ASSERT_TRUE (test::pumpUntil ([&] { return window.pressed.size() == 1; }));
    judge.decide (0, false);
    test::pumpMessages (50);
    EXPECT_EQ (window.pressed.size(), 1);
}
