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
    // one line, nothing to select or edit.
    struct FaceText final : public juce::AccessibilityTextInterface
    {
        explicit FaceText (const juce::Component& f)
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

        juce::RectangleList<int> getTextBounds (juce::Range<int>) const override
        {
            return face.getScreenBounds();
        }

        int getOffsetAtPoint (juce::Point<int>) const override { return 0; }

        const juce::Component& face;
    };

    struct FaceAccessibility final : public juce::AccessibilityHandler
    {
        explicit FaceAccessibility (juce::Component& face)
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
    setSize (400, 100);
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

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    const auto text = timeText (juce::Time::getCurrentTime());
    const auto geometry = geometryFor (getWidth(), getHeight());

    g.setColour (menuBar.backColour);
    g.fillRoundedRectangle (geometry.face, geometry.cornerSize);

    g.setFont (font);
    g.setColour (menuBar.timeColour);
    g.drawRoundedRectangle (geometry.face, geometry.cornerSize, geometry.outlineThickness);
    g.drawText (text, geometry.textArea, juce::Justification::centred, true);
}

juce::Range<int> MainComponent::heightRangeFor (SizeLimits limits) noexcept
{
    const auto highest = juce::jmax (0, juce::jmin (limits.maximumHeight, limits.maximumWidth / 4));
    const auto lowest = juce::jlimit (0, highest, juce::jmax (limits.minimumHeight, (limits.minimumWidth + 3) / 4));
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
    // area: a face as large as every monitor together would put its grip and
    // close button off the screen. Such a size also costs a backing image of
    // its full size at every tick (with a window manager asking for 40000 x
    // 10000, gigabytes and seconds per paint).
    if (const auto area = usableAreaFor (window->getScreenBounds()); ! area.isEmpty())
    {
        limits.maximumWidth = juce::jmin (limits.maximumWidth, area.getWidth());
        limits.maximumHeight = juce::jmin (limits.maximumHeight, area.getHeight());
    }

    limits.maximumWidth -= frame.getLeftAndRight();
    limits.maximumHeight -= frame.getTopAndBottom();
    return limits;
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
    const auto frame = window != nullptr ? window->getContentComponentBorder() : juce::BorderSize<int>();
    return { 4 * height + frame.getLeftAndRight(), height + frame.getTopAndBottom() };
}

void MainComponent::resized()
{
    const auto fontHeight = geometryFor (getWidth(), getHeight()).fontHeight;

    if (font.getHeight() != fontHeight)
        font = font.withHeight (fontHeight);

    // Whatever size the window manager or a caller forces on the face, it answers
    // with the nearest 4:1 size its window can take, so the window neither
    // collapses to a sliver nor grows past what X, the framework or memory allow.
    const auto height = heightWithin (getHeight(), getSizeLimits());
    setBounds (getX(), getY(), height * 4, height);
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
