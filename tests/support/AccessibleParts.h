/*
 * Gives tests JUCE components whose accessibility answers are fixed and easy to predict. A Part
 * picks its handler from its Kind when the framework asks for one. The text and value kinds pass
 * that handler an interface object to own, while the button and menu item kinds count presses in
 * the Part itself. SteppedText computes bounds and hit tests from the component's current screen
 * position, so the component must outlive it. Owned is independent of these and manages a single
 * GVariant reference.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gio/gio.h>

#include <utility>

// Components with accessibility handlers of the kinds the screen-reader
// bridge serves (a window, a panel, a text, a value, a button), and a GVariant
// owned by a test, for the bridge's unit tests.
namespace test
{
    //==============================================================================
    /** A reply or parameter owned here: sunk as it comes, freed as it goes. */
    struct Owned
    {
        // A floating variant has its reference taken over here; one that is not floating gains an
        // extra reference, so the caller still has its own to release.
        explicit Owned (GVariant* v)
            : value (v != nullptr ? g_variant_ref_sink (v) : nullptr)
        {}
        ~Owned()
        {
            if (value != nullptr)
                g_variant_unref (value);
        }

        // Emptying the source keeps the two destructors from releasing the same reference twice.
        // Declaring this move also rules out copies.
        Owned (Owned&& other) noexcept
            : value (std::exchange (other.value, nullptr))
        {}

        explicit operator bool() const noexcept { return value != nullptr; }
        juce::String text() const
        {
            if (value == nullptr)
                return "(none)";

            // FALSE leaves out type annotations, so a uint32 of 5 prints as "5", not "uint32 5".
            auto* printed = g_variant_print (value, FALSE);
            // The String copies the characters, which lets the GLib buffer be freed before
            // returning.
            const auto result = juce::String::fromUTF8 (printed);
            g_free (printed);
            return result;
        }

        GVariant* value;
    };

    //==============================================================================
    // The face's text, one character every ten pixels from the component's
    // left, as the framework measures a label's.
    struct SteppedText final : public juce::AccessibilityTextInterface
    {
        explicit SteppedText (juce::Component& c)
            : component (c)
        {}

        bool isDisplayingProtectedText() const override { return false; }
        bool isReadOnly() const override { return true; }
        int getTotalNumCharacters() const override { return text.length(); }
        juce::Range<int> getSelection() const override { return {}; }
        void setSelection (juce::Range<int>) override {}
        int getTextInsertionOffset() const override { return 0; }
        juce::String getText (juce::Range<int> r) const override { return text.substring (r.getStart(), r.getEnd()); }
        void setText (const juce::String&) override {}

        juce::RectangleList<int> getTextBounds (juce::Range<int> range) const override
        {
            // Clamping lets a caller ask past the end: { 2, 20 } on the seven default characters
            // becomes { 2, 7 }, a box starting 20 pixels in and 50 wide.
            const auto clamped = range.getIntersectionWith ({ 0, text.length() });
            const auto origin = component.getScreenPosition();
            return juce::Rectangle<int> (origin.x + step * clamped.getStart(), origin.y, step * clamped.getLength(), component.getHeight());
        }

        int getOffsetAtPoint (juce::Point<int> point) const override
        {
            // Integer division picks the character under the point: 34 pixels in gives 3. Points
            // left of the text give 0, those beyond it the length; y plays no part.
            return juce::jlimit (0, text.length(), (point.x - component.getScreenX()) / step);
        }

        static constexpr int step = 10;
        juce::Component& component;
        juce::String text { "9:05:03" };
    };

    struct SettableValue final : public juce::AccessibilityValueInterface
    {
        bool isReadOnly() const override { return readOnly; }
        double getCurrentValue() const override { return value; }
        juce::String getCurrentValueAsString() const override { return juce::String (value, 1); }
        // Stores the number as given, neither clamped to getRange() nor checked against readOnly.
        void setValue (double v) override { value = v; }
        void setValueAsString (const juce::String& s) override { value = s.getDoubleValue(); }
        AccessibleValueRange getRange() const override { return { { 0.0, 10.0 }, 0.5 }; }

        double value = 3.0;
        bool readOnly = false;
    };

    struct Part final : public juce::Component
    {
        enum class Kind
        {
            window,
            panel,
            text,
            value,
            button,
            menuItem
        };

        Part (const juce::String& title, Kind k)
            : kind (k)
        {
            setTitle (title);
        }

        // Each call builds a fresh handler, so a recreated value handler starts again at 3.0,
        // whereas presses survives because it lives in the Part.
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
        {
            using R = juce::AccessibilityRole;

            switch (kind)
            {
                case Kind::window:
                    return std::make_unique<juce::AccessibilityHandler> (*this, R::window);
                case Kind::panel:
                    return std::make_unique<juce::AccessibilityHandler> (*this, R::group);
                case Kind::text:
                    return std::make_unique<juce::AccessibilityHandler> (*this, R::label, juce::AccessibilityActions(), juce::AccessibilityHandler::Interfaces (std::unique_ptr<juce::AccessibilityTextInterface> (std::make_unique<SteppedText> (*this))));
                case Kind::value:
                    return std::make_unique<juce::AccessibilityHandler> (*this, R::slider, juce::AccessibilityActions(), juce::AccessibilityHandler::Interfaces (std::unique_ptr<juce::AccessibilityValueInterface> (std::make_unique<SettableValue>())));
                case Kind::button:
                    return std::make_unique<juce::AccessibilityHandler> (*this, R::button, juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { ++presses; }));
                case Kind::menuItem:
                    return std::make_unique<juce::AccessibilityHandler> (*this, R::menuItem, juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { ++presses; }));
            }

            // Every Kind returns from the switch, so only a value outside the enum gets here.
            return nullptr;
        }

        Kind kind;
        int presses = 0;
    };

} // namespace test
