// The framework's floor: a document window like the clock's, with the same outer
// size, but no content, no timer and nothing painted of its own. Whatever it
// costs while idle is the price of any JUCE window, not of the clock.
//
// Usage: talvorin_bare_window [x y width height [refresh-hz]]
//
// With a refresh rate, the window's peer is told that the displays refresh at
// that rate (a negative one stops the framework's vblank timer altogether): an
// experiment on what the framework's idle floor is made of.

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    class BareWindow final : public juce::DocumentWindow
    {
    public:
        explicit BareWindow (juce::Rectangle<int> bounds)
            : DocumentWindow ("Bare JUCE window",
                              juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                              DocumentWindow::closeButton,
                              true)
        {
            setUsingNativeTitleBar (false);
            setResizable (true, true);

            if (bounds.getX() < 0 || bounds.getY() < 0)
                centreWithSize (bounds.getWidth(), bounds.getHeight());
            else
                setBounds (bounds);

            setVisible (true);
        }

        void closeButtonPressed() override
        {
            juce::JUCEApplication::getInstance()->systemRequestedQuit();
        }

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BareWindow)
    };

    class BareWindowApplication final : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override { return "Bare JUCE window"; }
        const juce::String getApplicationVersion() override { return "1.0"; }
        bool moreThanOneInstanceAllowed() override { return true; }

        void initialise (const juce::String&) override
        {
            const auto args = getCommandLineParameterArray();

            // Unless told otherwise, as big as the clock's window at its start size.
            juce::Rectangle<int> bounds { -1, -1, 408, 154 };

            if (args.size() >= 4)
                bounds = { args[0].getIntValue(), args[1].getIntValue(), args[2].getIntValue(), args[3].getIntValue() };

            // The peer reads the rate from the display list when it is made and
            // whenever it is moved; the list is public and changes only when the
            // screen configuration does.
            if (args.size() >= 5)
                for (auto& display : const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).displays)
                    display.verticalFrequencyHz = args[4].getDoubleValue();

            window = std::make_unique<BareWindow> (bounds);
        }

        void shutdown() override { window = nullptr; }

    private:
        std::unique_ptr<BareWindow> window;
    };
} // namespace

START_JUCE_APPLICATION (BareWindowApplication)
