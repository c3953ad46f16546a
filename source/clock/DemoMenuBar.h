#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The colour menus, and the two colours the clock face paints with.

    The face reads the colours at every paint and writes previousFocus when the
    menu bar opens, so those members are public; the model itself never asks for
    a repaint, which is why a new colour shows at the face's next tick.
*/
class DemoMenuBar final : public juce::MenuBarModel
{
public:
    DemoMenuBar() = default;
    ~DemoMenuBar() override;

    //==============================================================================
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    //==============================================================================
    juce::Colour timeColour { juce::Colours::forestgreen };
    juce::Colour backColour { juce::Colours::black };

    /** Whatever had keyboard focus when the bar was last opened. Guarded, because
        that component may be deleted while a menu is open.
    */
    juce::Component::SafePointer<juce::Component> previousFocus;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DemoMenuBar)
};
