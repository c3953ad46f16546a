#pragma once

#include "clock/DemoMenuBar.h"
#include "platform/timing/SecondTicks.h"

//==============================================================================
/** The clock face: the time in large type inside a rounded, outlined frame four
    times as wide as it is high, the largest that fits, centred in the component.
*/
class MainComponent final : public juce::Component,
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
    /** What each whole second does, as it begins: the time is read in the zone
        the system has now and painted at once (nothing, while minimised).
    */
    void tick();

    /** What calls tick() at each second; tests stop it to tick by hand. */
    platform::SecondTicks& getTicks() noexcept { return ticks; }

    //==============================================================================
    void menuBarItemsChanged (juce::MenuBarModel* model) override;
    void menuCommandInvoked (juce::MenuBarModel* model,
                             const juce::ApplicationCommandTarget::InvocationInfo& info) override;
    void menuBarActivated (juce::MenuBarModel* model, bool isActive) override;

    //==============================================================================
    DemoMenuBar& getMenuBar() noexcept { return menuBar; }

    /** The text the face shows for a moment: 24-hour H:MM:SS, no leading zero. */
    static juce::String timeText (juce::Time time);

    /** What a tick needs to paint again when the shown text goes from one
        string to another of the same length in a font, laid out in textArea as
        paint() lays it out: the bounds of the characters that differ, with a
        pixel's margin for their antialiased edges. Texts of different lengths
        move every character, so the whole of textArea is given; the same text
        gives an empty area. Most seconds change one digit: painting and
        sending only its cell is a tenth of the face.
    */
    static juce::Rectangle<int> changedTextArea (const juce::Font& font, juce::Rectangle<float> textArea, const juce::String& before, const juce::String& now);

    /** The wall-clock time, in milliseconds, of the second the next tick shows. */
    juce::int64 getTickBoundary() const noexcept { return ticks.getNextSecond(); }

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
    //==============================================================================
    DemoMenuBar menuBar;

    // Rebuilt only when the height changes, so painting does no font look-up.
    juce::Font font;

    // What the last tick painted, to paint only what the next one changes.
    struct Ticked
    {
        juce::String text;
        juce::Colour timeColour, backColour;
        juce::Rectangle<int> bounds;
    };

    Ticked ticked;

    // Last, so that it stops before anything it paints goes.
    platform::SecondTicks ticks { [this] { tick(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
