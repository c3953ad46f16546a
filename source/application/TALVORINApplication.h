#pragma once

#include "application/ReaderKeys.h"
#include "platform/accessibility/AccessibilityBridge.h"
#include "platform/displays/ScaleChanges.h"
#include "platform/menus/WindowMenuBar.h"
#include "platform/pacing/WindowActivity.h"
#include "platform/process/QuitSignals.h"
#include "platform/window/SizeRequests.h"
#include "platform/window/WindowManagerHints.h"
#include "platform/x11/FrameworkEventReading.h"
#include "platform/x11/TitleBarDrag.h"

#include <optional>

//==============================================================================
class TALVORINApplication final : public juce::JUCEApplication
{
public:
    TALVORINApplication();
    ~TALVORINApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    //==============================================================================
    void initialise (const juce::String& commandLineParameters) override;
    void shutdown() override;

    //==============================================================================
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    //==============================================================================
    /** The one window: a floating, translucent frame around the clock face. */
    class MainWindow final : public juce::DocumentWindow,
                             private juce::MultiTimer
    {
    public:
        explicit MainWindow (juce::String name);
        ~MainWindow() override;

        void closeButtonPressed() override;
        void resized() override;

        /** The shortcut beside the window's menu item with this title. */
        juce::KeyPress menuShortcutOf (const juce::String& itemTitle) { return windowMenuBar.shortcutOf (itemTitle); }

    private:
        //==============================================================================
        /** The grip's rule: the face stays 4:1, within what the window can take
            from where it is. Every size it sets is one the window asked for.
        */
        struct GripRule final : public juce::ComponentBoundsConstrainer
        {
            explicit GripRule (MainWindow& w)
                : window (w)
            {}

            void checkBounds (juce::Rectangle<int>& bounds,
                              const juce::Rectangle<int>& previous,
                              const juce::Rectangle<int>& limits,
                              bool stretchingTop,
                              bool stretchingLeft,
                              bool stretchingBottom,
                              bool stretchingRight) override;
            void applyBoundsToComponent (juce::Component& component, juce::Rectangle<int> bounds) override;
            void resizeEnd() override;

            static constexpr int askAgainAfterMs = 200;

            MainWindow& window;
        };

        /** The window's size for a face as high as `size` allows, by the 4:1 rule. */
        juce::Point<int> fittedSize (juce::Point<int> size);
        void askFor (juce::Rectangle<int> bounds);
        void answer (platform::SizeRequests::Answer);

        void parentSizeChanged() override;
        void childBoundsChanged (juce::Component* child) override;
        void alphaChanged() override;
        void activeWindowStatusChanged() override;
        void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;

        juce::Point<int> leastSize() const;

        // How long a window manager has to take the window off the screen
        // after the close button or Hide before the clock quits instead.
        static constexpr int hideAnswerMs = 1000, hideCheckMs = 50;
        void checkHiddenAfterClose();
        int hideChecksLeft = 0;

        // The window's own timers, which end with it.
        enum Timers
        {
            hideCheckTimer,
            askAgainTimer
        };

        void timerCallback (int timerID) override;

        // First: the members below lay the window out as they are made, which
        // reaches resized().
        GripRule gripRule { *this };
        std::optional<platform::SizeRequests> sizeRequests;
        juce::Point<int> lastSize;
        bool askingForSize = false;

        // Members go before the base's own parts, so the bar lets go of the
        // window's menu bar component while that still exists.
        platform::WindowMenuBar windowMenuBar { *this };
        platform::WindowManagerHints windowManagerHints { *this };
        platform::TitleBarDrag titleBarDrag { *this };
        platform::WindowActivity windowActivity { *this, windowMenuBar, windowManagerHints };
        platform::LogicalSizeKeeper logicalSizeKeeper { *this };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

private:
    // Before the window: a storm of events at the window must not keep the
    // framework's reader from handing the loop back to the quit signals.
    std::unique_ptr<platform::FrameworkEventReading> frameworkEventReading;
    std::unique_ptr<MainWindow> mainWindow;

    // Made once the window is there, and deleted after it: screen readers
    // find the window as soon as the bridge is on the accessibility bus.
    std::unique_ptr<platform::AccessibilityBridge> accessibilityBridge;
    std::unique_ptr<ReaderKeys> readerKeys;

    // Set up with the application object, so that a quit request arriving while
    // the window is still being built is already heard.
    platform::QuitSignals quitSignals;
};
