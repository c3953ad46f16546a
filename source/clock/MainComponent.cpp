#include "clock/MainComponent.h"

#include "clock/LogLine.h"
#include "platform/displays/WindowLimits.h"
#include "platform/fonts/ClockFont.h"
#include "platform/menus/MainMenu.h"
#include "platform/pacing/WindowActivity.h"
#include "platform/process/TimeZone.h"
#include "platform/x11/DisplayConnection.h"

namespace
{
    // Finding out which families are installed means scanning them, so it is
    // done once for the process rather than for every face or every paint.
    const juce::String& resolvedTypefaceName()
    {
        static const auto name = platform::resolveTypefaceName (MainComponent::typefaceName);
        return name;
    }

    juce::String timeNow()
    {
        return MainComponent::timeText (juce::Time::getCurrentTime());
    }

    // The face's text as a screen reader reads it: the time of each reading,
    // one line, nothing to select or edit, each character where the face
    // paints it.
    struct FaceText final : public juce::AccessibilityTextInterface
    {
        explicit FaceText (const MainComponent& f)
            : face (f)
        {
        }

        bool isDisplayingProtectedText() const override { return false; }
        bool isReadOnly() const override { return true; }
        int getTotalNumCharacters() const override { return timeNow().length(); }
        juce::Range<int> getSelection() const override { return {}; }
        void setSelection (juce::Range<int>) override {}
        int getTextInsertionOffset() const override { return 0; }

        juce::String getText (juce::Range<int> range) const override
        {
            return timeNow().substring (range.getStart(), range.getEnd());
        }

        void setText (const juce::String&) override {}

        juce::RectangleList<int> getTextBounds (juce::Range<int> range) const override
        {
            const auto characters = face.characterBoundsOf (timeNow());
            juce::Rectangle<float> area;

            for (auto i = juce::jmax (0, range.getStart()); i < juce::jmin ((int) characters.size(), range.getEnd()); ++i)
                area = area.isEmpty() ? characters[(size_t) i] : area.getUnion (characters[(size_t) i]);

            if (area.isEmpty())
                return {};

            return face.localAreaToGlobal (area.getSmallestIntegerContainer());
        }

        int getOffsetAtPoint (juce::Point<int> point) const override
        {
            const auto local = face.getLocalPoint (nullptr, point).toFloat();
            const auto characters = face.characterBoundsOf (timeNow());

            for (size_t i = 0; i < characters.size(); ++i)
                if (characters[i].contains (local))
                    return (int) i;

            return -1;
        }

        const MainComponent& face;
    };

    struct FaceAccessibility final : public juce::AccessibilityHandler
    {
        explicit FaceAccessibility (MainComponent& face)
            : AccessibilityHandler (face, juce::AccessibilityRole::label, {}, Interfaces (std::unique_ptr<juce::AccessibilityTextInterface> (std::make_unique<FaceText> (face))))
        {
        }

        juce::String getTitle() const override { return timeNow(); }
    };
} // namespace

MainComponent::MainComponent()
    : font (resolvedTypefaceName(), 1.0f, juce::Font::plain)
{
    ticks.start();
    menuBar.addListener (this);
    platform::MainMenu::setModel (&menuBar);
    setSize (aspectRatio * initialHeight, initialHeight);
}

MainComponent::~MainComponent()
{
    menuBar.removeListener (this);
    platform::MainMenu::setModel (nullptr);
}

//==============================================================================
juce::String MainComponent::timeText (juce::Time time)
{
    return time.toString (false, true, true, true);
}

juce::Rectangle<int> MainComponent::changedTextArea (const juce::Font& font, juce::Rectangle<float> textArea, const juce::String& before, const juce::String& now)
{
    if (before.length() != now.length())
        return textArea.getSmallestIntegerContainer();

    // Laid out as Graphics::drawText lays out a line: curtailed to the width,
    // then justified in the area.
    const auto layOut = [&] (const juce::String& text) {
        juce::GlyphArrangement glyphs;
        glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, textArea.getWidth(), true);
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), textArea.getX(), textArea.getY(), textArea.getWidth(), textArea.getHeight(), juce::Justification::centred);
        return glyphs;
    };

    auto old = layOut (before), shown = layOut (now);

    if (old.getNumGlyphs() != now.length() || shown.getNumGlyphs() != now.length())
        return textArea.getSmallestIntegerContainer();

    // The glyph's cell, the full height of the line, so nothing of the old
    // character's ink is left above or below the new one.
    const auto cellOf = [&] (const juce::PositionedGlyph& glyph) {
        return juce::Rectangle<float> (glyph.getLeft(), textArea.getY(), glyph.getRight() - glyph.getLeft(), textArea.getHeight());
    };

    juce::Rectangle<float> changed;

    // A character that changed, or one that moved (a font whose digits differ
    // in width), is painted again where it was and where it goes.
    for (int i = 0; i < now.length(); ++i)
    {
        const auto was = cellOf (old.getGlyph (i)), is = cellOf (shown.getGlyph (i));

        if (before[i] != now[i] || was != is)
        {
            const auto both = was.getUnion (is);
            changed = changed.isEmpty() ? both : changed.getUnion (both);
        }
    }

    if (changed.isEmpty())
        return {};

    constexpr float antialiasMargin = 1.0f;
    return changed.expanded (antialiasMargin, 0.0f).getIntersection (textArea).getSmallestIntegerContainer();
}

MainComponent::Geometry MainComponent::geometryFor (int width, int height) noexcept
{
    const auto t = height / 15;
    const auto o = height / 30;

    return { t,
             o,
             { (float) o, (float) o, (float) (width - t), (float) (height - t) },
             (float) (height - t) / 10.0f,
             (float) (height / 1.5),
             (float) t,
             { 0.0f, (float) t, (float) width, (float) height } };
}

std::unique_ptr<juce::AccessibilityHandler> MainComponent::createAccessibilityHandler()
{
    return std::make_unique<FaceAccessibility> (*this);
}

juce::Rectangle<int> MainComponent::faceArea (juce::Rectangle<int> area) noexcept
{
    const auto height = juce::jmax (0, juce::jmin (area.getHeight(), area.getWidth() / aspectRatio));
    return juce::Rectangle<int> (aspectRatio * height, height).withCentre (area.getCentre());
}

//==============================================================================
std::vector<juce::Rectangle<float>> MainComponent::characterBoundsOf (const juce::String& text) const
{
    const auto area = geometryFor (getWidth(), getHeight()).textArea;

    // Laid out as the framework's drawText lays out the line paint() draws:
    // curtailed to the area, then centred in it.
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), true);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Justification::centred);

    std::vector<juce::Rectangle<float>> bounds;

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        bounds.push_back (glyphs.getGlyph (i).getBounds());

    return bounds;
}

void MainComponent::paint (juce::Graphics& g)
{
    const auto text = timeText (juce::Time::getCurrentTime());
    const auto area = faceArea (getLocalBounds());
    auto geometry = geometryFor (area.getWidth(), area.getHeight());
    const auto offset = area.getPosition().toFloat();
    geometry.face += offset;
    geometry.textArea += offset;

    g.setColour (menuBar.backColour);
    g.fillRoundedRectangle (geometry.face, geometry.cornerSize);

    g.setFont (font);
    g.setColour (menuBar.timeColour);
    g.drawRoundedRectangle (geometry.face, geometry.cornerSize, geometry.outlineThickness);
    g.drawText (text, geometry.textArea, juce::Justification::centred, true);
}

juce::Range<int> MainComponent::heightRangeFor (SizeLimits limits) noexcept
{
    const auto highest = juce::jmax (0, juce::jmin (limits.maximumHeight, limits.maximumWidth / aspectRatio));
    const auto lowest = juce::jlimit (0, highest, juce::jmax (limits.minimumHeight, (limits.minimumWidth + aspectRatio - 1) / aspectRatio));
    return { lowest, highest };
}

int MainComponent::heightWithin (int requestedHeight, SizeLimits limits) noexcept
{
    const auto range = heightRangeFor (limits);
    return juce::jlimit (range.getStart(), range.getEnd(), requestedHeight);
}

MainComponent::SizeLimits MainComponent::getSizeLimits() const
{
    SizeLimits limits { 0, 0, platform::largestWindowSize, platform::largestWindowSize };

    auto* window = findParentComponentOfClass<juce::ResizableWindow>();

    if (window == nullptr || window->getContentComponent() != this)
        return limits;

    const auto frame = window->getContentComponentBorder();

    if (auto* constrainer = window->getConstrainer())
    {
        limits.minimumWidth = constrainer->getMinimumWidth() - frame.getLeftAndRight();
        limits.minimumHeight = constrainer->getMinimumHeight() - frame.getTopAndBottom();
        limits.maximumWidth = juce::jmin (limits.maximumWidth, constrainer->getMaximumWidth());
        limits.maximumHeight = juce::jmin (limits.maximumHeight, constrainer->getMaximumHeight());
    }

    // Bounded by the monitor that holds most of the window, in its usable
    // area, from where the window is: a face as large as every monitor
    // together, or one that reaches past the area's right or bottom edge,
    // would put its grip and close button off the screen. Such a size also
    // costs a backing image of its full size at every tick (with a window
    // manager asking for 40000 x 10000, gigabytes and seconds per paint).
    const auto bounds = window->getScreenBounds();

    if (const auto area = usableAreaFor (bounds); ! area.isEmpty())
    {
        const auto least = window->getConstrainer();
        const auto leastWidth = least != nullptr ? least->getMinimumWidth() : 0;
        const auto leastHeight = least != nullptr ? least->getMinimumHeight() : 0;
        limits.maximumWidth = juce::jmin (limits.maximumWidth, roomWithin (bounds.getX(), area.getHorizontalRange(), leastWidth));
        limits.maximumHeight = juce::jmin (limits.maximumHeight, roomWithin (bounds.getY(), area.getVerticalRange(), leastHeight));
    }

    limits.maximumWidth -= frame.getLeftAndRight();
    limits.maximumHeight -= frame.getTopAndBottom();
    return limits;
}

int MainComponent::roomWithin (int windowStart, juce::Range<int> area, int least) noexcept
{
    return juce::jmax (least, area.getEnd() - juce::jmax (windowStart, area.getStart()));
}

juce::Point<int> MainComponent::windowSizeFor (int faceHeight, juce::BorderSize<int> frame) noexcept
{
    return { aspectRatio * faceHeight + frame.getLeftAndRight(), faceHeight + frame.getTopAndBottom() };
}

juce::Rectangle<int> MainComponent::usableAreaFor (juce::Rectangle<int> windowBounds)
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (windowBounds))
        return display->userArea;

    return {};
}

juce::Point<int> MainComponent::leastWindowSize() const
{
    auto limits = getSizeLimits();
    limits.maximumWidth = limits.maximumHeight = platform::largestWindowSize;
    const auto height = heightRangeFor (limits).getStart();

    auto* window = findParentComponentOfClass<juce::ResizableWindow>();
    return windowSizeFor (height, window != nullptr ? window->getContentComponentBorder() : juce::BorderSize<int>());
}

void MainComponent::resized()
{
    // Whatever the shape it is given (the window's own 4:1 size, or a window
    // manager's tile), the face is drawn at the largest 4:1 that fits; the
    // window decides what size to ask for.
    const auto area = faceArea (getLocalBounds());
    const auto fontHeight = geometryFor (area.getWidth(), area.getHeight()).fontHeight;

    if (font.getHeight() != fontHeight)
        font = font.withHeight (fontHeight);
}

//==============================================================================
void MainComponent::tick()
{
    // The time painted below is local time in the zone the system has now.
    platform::followTimeZoneChanges();

    // Nothing is painted for a minimised window; it is painted as it comes back.
    if (platform::windowCanBeSeen (*this))
    {
        const auto text = timeText (juce::Time::getCurrentTime());
        const Ticked now { text, menuBar.timeColour, menuBar.backColour, getLocalBounds() };

        // A picked colour or a new size shows at the tick on the whole face;
        // otherwise only the characters that changed are painted and sent.
        if (now.timeColour != ticked.timeColour || now.backColour != ticked.backColour || now.bounds != ticked.bounds)
            repaint();
        else
        {
            // Kept inside the outline: where a repaint's edge crosses the
            // antialiased outline, the framework draws its edge pixels a shade
            // differently from a whole paint (seen in the reliability suite's
            // pixel-exact comparison). The text never reaches the outline.
            const auto geometry = geometryFor (getWidth(), getHeight());
            const auto inside = geometry.face.reduced (geometry.outlineThickness).getSmallestIntegerContainer();
            repaint (changedTextArea (font, geometry.textArea, ticked.text, text).getIntersection (inside));
        }

        ticked = now;

        // The framework would paint this at its next frame, which an idle window
        // does not have. Painting right here shows the new second as it begins.
        platform::paintWindowNow (*this);
    }
}

//==============================================================================
void MainComponent::menuBarItemsChanged (juce::MenuBarModel*)
{
    repaint();
}

void MainComponent::menuCommandInvoked (juce::MenuBarModel*, const juce::ApplicationCommandTarget::InvocationInfo&)
{
}

void MainComponent::menuBarActivated (juce::MenuBarModel*, bool isActive)
{
    writeLogLine (juce::String ("Menu bar ") + (isActive ? "activated" : "deactivated"));

    if (isActive)
    {
        menuBar.previousFocus = juce::Component::getCurrentlyFocusedComponent();
        juce::Component::unfocusAllComponents();
    }
}
