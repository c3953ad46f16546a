#pragma once

#include "clock/DemoMenuBar.h"

//==============================================================================
/** The clock face: the time in large type inside a rounded, outlined frame four
    times as wide as it is high, the largest that fits, centred in the component.
*/
class MainComponent final : public juce::Component,
                            public juce::Timer,
                            public juce::MenuBarModel::Listener
{
public:
    MainComponent();
    ~MainComponent() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** For screen readers: a read-only label whose name and text are the time
        at the moment they are read. No change is announced as the seconds
        pass: a reader hears the time when it asks for it.
    */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    //==============================================================================
    void timerCallback() override;

    //==============================================================================
    void menuBarItemsChanged (juce::MenuBarModel* model) override;
    void menuCommandInvoked (juce::MenuBarModel* model,
                             const juce::ApplicationCommandTarget::InvocationInfo& info) override;
    void menuBarActivated (juce::MenuBarModel* model, bool isActive) override;

    //==============================================================================
    DemoMenuBar& getMenuBar() noexcept { return menuBar; }

    /** The text the face shows for a moment: 24-hour H:MM:SS, no leading zero. */
    static juce::String timeText (juce::Time time);

    /** How long to wait from a wall-clock reading until the timer for the next
        whole second is due: tickLeadMs before it, and at least a millisecond.
    */
    static int msUntilNextTick (juce::int64 millisSinceEpoch) noexcept;

    /** The wall-clock time of the first whole second after a reading. */
    static juce::int64 nextSecondAfter (juce::int64 millisSinceEpoch) noexcept;

    /** How far ahead of the second the timer is armed. The framework's timers
        count whole milliseconds and reach the message thread a moment after they
        fire; armed a little early, the tick waits out the rest itself, to the
        microsecond, and shows the new second as it begins.
    */
    static constexpr int tickLeadMs = 2;

    /** Whether a tick meant for the second that begins at boundaryMs came before
        it: timers and the wall clock drift apart, and painting then would show
        the old second again. A clock set back by more than a second is no early
        tick: the face shows the new time at once.
    */
    static bool isBeforeTick (juce::int64 nowMs, juce::int64 boundaryMs) noexcept;

    /** What a tick does at a reading: paint, wait out the few milliseconds left
        and then paint, or (earlier than the lead) arm the timer again.
    */
    enum class TickAction
    {
        paint,
        waitThenPaint,
        rearm
    };

    static TickAction tickActionFor (juce::int64 nowMs, juce::int64 boundaryMs) noexcept;

    /** Whether a timer that fired at firedAtMs, for the second at boundaryMs,
        came on time: from the lead before it to maxTickLateMs after.
    */
    static bool isOnTime (juce::int64 firedAtMs, juce::int64 boundaryMs) noexcept;

    static constexpr int maxTickLateMs = 0;

    /** The wall-clock time, in milliseconds, of the second the armed tick shows. */
    juce::int64 getTickBoundary() const noexcept { return tickBoundaryMs; }

    /** How many times as wide as it is high the face is. */
    static constexpr int aspectRatio = 4;

    /** The least height of the window holding the face: the framework's
        smallest document window. With the window's own title and menu bar
        (52 px) it leaves a face 76 px high, so a window 306 x 128.
    */
    static constexpr int leastWindowHeight = 128;

    /** The face's height as the window first opens: 400 x 100. */
    static constexpr int initialHeight = 100;

    /** The largest 4:1 rectangle inside `area`, centred in it: where the face is
        drawn in a component of any shape (a window manager's tile, say).
    */
    static juce::Rectangle<int> faceArea (juce::Rectangle<int> area) noexcept;

    /** Where everything lands on a face of a given size. */
    struct Geometry
    {
        int frameWidth, inset;
        juce::Rectangle<float> face;
        float cornerSize, fontHeight, outlineThickness;
        juce::Rectangle<float> textArea;
    };

    static Geometry geometryFor (int width, int height) noexcept;

    /** Where each character of the text lands on the face as paint() draws
        it, in the face's own coordinates: what a screen reader is told of
        the characters of the time.
    */
    std::vector<juce::Rectangle<float>> characterBoundsOf (const juce::String& text) const;

    /** The sizes the face may take: what its window can show, less the window's
        frame. Inside a window these are the window's own resize limits, and never
        more than the room its window has in the usable area of the monitor it is
        on, right of and below the window's own top left (at least its least
        size); a face with no window is held only to the largest window X can make.
    */
    struct SizeLimits
    {
        int minimumWidth, minimumHeight, maximumWidth, maximumHeight;
    };

    /** The height the size rule settles on when asked for a given height: the
        nearest one whose 4:1 face fits the limits. Limits that cannot all hold at
        4:1 give way at the bottom, so the face never outgrows what can hold it.
    */
    static int heightWithin (int requestedHeight, SizeLimits limits) noexcept;

    /** The lowest and highest height the size rule allows, both included. */
    static juce::Range<int> heightRangeFor (SizeLimits limits) noexcept;

    SizeLimits getSizeLimits() const;

    /** The room along one axis from a window's start to the end of the usable
        area: never less than `least`, and the whole area where the window starts
        before it.
    */
    static int roomWithin (int windowStart, juce::Range<int> area, int least) noexcept;

    /** The window size for a face `faceHeight` high inside a window with this frame. */
    static juce::Point<int> windowSizeFor (int faceHeight, juce::BorderSize<int> frame) noexcept;

    /** The usable area of the monitor that holds most of a window there: what
        bounds its size. Empty where the framework knows no monitor.
    */
    static juce::Rectangle<int> usableAreaFor (juce::Rectangle<int> windowBounds);

    /** The smallest the window holding the face can be: its face at the least
        height the size rule allows, and the window's frame.
    */
    juce::Point<int> leastWindowSize() const;

    /** The family the face asks for by name. */
    static constexpr const char* typefaceName = "OCR A Std";

private:
    void armTick();
    void keepTicking (juce::int64 firedAt);

    //==============================================================================
    DemoMenuBar menuBar;

    // The wall-clock second the armed tick is for.
    juce::int64 tickBoundaryMs = 0;

    // Rebuilt only when the height changes, so painting does no font look-up.
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
