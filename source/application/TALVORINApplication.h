#pragma once

#include "application/ReaderKeys.h"
#include "platform/accessibility/AccessibilityBridge.h"
#include "platform/displays/ScaleChanges.h"
#include "platform/menus/MainMenu.h"
#include "platform/pacing/WindowActivity.h"
#include "platform/process/QuitSignals.h"
#include "platform/window/WindowManagerHints.h"
#include "platform/x11/TitleBarDrag.h"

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
    class MainWindow final : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (juce::String name);
        ~MainWindow() override;

        void closeButtonPressed() override;

    private:
        void parentSizeChanged() override;
        void alphaChanged() override;
        void activeWindowStatusChanged() override;
        void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;

        juce::Point<int> leastSize() const;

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
    std::unique_ptr<MainWindow> mainWindow;

    // Made once the window is there, and deleted after it: screen readers
    // find the window as soon as the bridge is on the accessibility bus.
    std::unique_ptr<platform::AccessibilityBridge> accessibilityBridge;
    std::unique_ptr<ReaderKeys> readerKeys;

    // Set up with the application object, so that a quit request arriving while
    // the window is still being built is already heard.
    platform::QuitSignals quitSignals;
};
