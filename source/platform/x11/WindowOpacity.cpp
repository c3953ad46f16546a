#include "platform/x11/WindowOpacity.h"

#include "platform/x11/XProperty.h"

namespace platform
{
    WindowOpacity::WindowOpacity (WindowConnection& c, std::function<float()> a)
        : connection (c),
          alpha (std::move (a)),
          opacityAtom (c.atom ("_NET_WM_WINDOW_OPACITY"))
    {
    }

    WindowOpacity::~WindowOpacity()
    {
        stopTimer();
    }

    juce::uint32 WindowOpacity::valueFor (float alphaLevel) noexcept
    {
        // JUCE keeps a component's alpha in eight bits, and 0x01010101 is exactly
        // 0xffffffff / 255, so each of its levels maps to an exact property value
        // (0.8 gives 0xcccccccc).
        const auto level = (juce::uint32) juce::jlimit (0, 255, juce::roundToInt (alphaLevel * 255.0f));
        return level * 0x01010101u;
    }

    void WindowOpacity::write()
    {
        const auto window = connection.getWindow();

        if (window == 0)
            return;

        const auto value = wanted();

        if (value == 0xffffffffu)
            XDeleteProperty (connection.getDisplay(), window, opacityAtom);
        else
            connection.setCardinal (window, opacityAtom, XA_CARDINAL, value);

        writeOnFrame();
    }

    void WindowOpacity::writeOnFrame()
    {
        // Written even when opaque: the frame may carry a translucent value
        // from before, and the window manager's own value there is opaque.
        if (const auto frame = connection.getFrame(); frame != 0)
            connection.setCardinal (frame, opacityAtom, XA_CARDINAL, wanted());

        XFlush (connection.getDisplay());
    }

    void WindowOpacity::framePropertyChanged (Atom property)
    {
        if (property != opacityAtom)
            return;

        // fluxbox puts its own value back on the frame at every focus change,
        // and again whenever the window's own value changes, so only the frame
        // is written here. Should a window manager answer each write with one
        // of its own, it keeps the last word after a few rounds rather than
        // the two of them spinning.
        if (onFrame() == wanted())
            return;

        const auto now = juce::Time::getMillisecondCounter();

        if (now - frameRewritesSince > 1000)
        {
            frameRewritesSince = now;
            frameRewrites = 0;
        }

        if (++frameRewrites <= maxFrameRewritesPerSecond)
            writeOnFrame();
    }

    std::optional<unsigned long> WindowOpacity::onFrame() const
    {
        const auto values = readProperty32 (connection.getDisplay(), connection.getFrame(), opacityAtom, XA_CARDINAL, 1);
        return values.size() == 1 ? std::optional (values.front()) : std::nullopt;
    }

    // mutter under Wayland attaches the opacity to what draws the window,
    // which it makes only once the window's first frame has reached it; on
    // a busy machine that can be after the map. The same value again costs
    // nothing elsewhere.
    void WindowOpacity::writeNowAndShortly()
    {
        write();
        lateWrites = 2;
        startTimer (250);
    }

    void WindowOpacity::timerCallback()
    {
        write();
        connection.readEvents();

        if (--lateWrites > 0)
            startTimer (1000);
        else
            stopTimer();
    }
} // namespace platform
