#include "application/TALVORINApplication.h"

#include "clock/MainComponent.h"
#include "platform/displays/WorkArea.h"
#include "platform/process/ApplicationHiding.h"
#include "platform/x11/DisplayConnection.h"

#include <iostream>

TALVORINApplication::TALVORINApplication() = default;

TALVORINApplication::~TALVORINApplication() = default;

const juce::String TALVORINApplication::getApplicationName()
{
    return "TALVORIN ";
}

const juce::String TALVORINApplication::getApplicationVersion()
{
    return JUCE_APPLICATION_VERSION_STRING;
}

bool TALVORINApplication::moreThanOneInstanceAllowed()
{
    return true;
}

//==============================================================================
void TALVORINApplication::initialise (const juce::String&)
{
    // Checked before anything touches the desktop: without a display the
    // framework would carry on with a null connection and crash on the first
    // window, instead of saying what is wrong.
    if (const auto problem = platform::checkDisplay(); problem.isNotEmpty())
    {
        std::cerr << problem << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    // Before a window can be seen, so that there is no moment in which a lost
    // server ends the clock without a word.
    platform::endProcessWhenDisplayIsLost();

    // Also before any window: the framework's first requests use these.
    platform::defineWindowManagerAtoms();

    mainWindow = std::make_unique<MainWindow> (getApplicationName());
    accessibilityBridge = std::make_unique<platform::AccessibilityBridge>();
    readerKeys = std::make_unique<ReaderKeys> (*accessibilityBridge);
}

void TALVORINApplication::shutdown()
{
    readerKeys = nullptr;
    mainWindow = nullptr;
    accessibilityBridge = nullptr;
}

//==============================================================================
void TALVORINApplication::anotherInstanceStarted (const juce::String&)
{
}

void TALVORINApplication::systemRequestedQuit()
{
    quit();
}

//==============================================================================
TALVORINApplication::MainWindow::MainWindow (juce::String name)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::closeButton,
                      false)
{
    setUsingNativeTitleBar (false);
    setContentOwned (new MainComponent(), true);
    setResizable (true, true);
    setAlwaysOnTop (true);
    setAlpha (0.8f);

    // Before it is placed: a usable area too small for the window at its least
    // size is taken as the whole display, so that its title bar stays on it.
    windowManagerHints.honourWorkArea (leastSize());
    centreWithSize (getWidth(), getHeight());

    // Put on the desktop only now, with its size, place and stacking known: the
    // framework makes a new native window for each change of always-on-top, and
    // one made earlier would be made again at once.
    addToDesktop();
    setVisible (true);
}

TALVORINApplication::MainWindow::~MainWindow()
{
    // The face goes first: taking the menu bar out makes the window lay itself
    // out again, and a face still inside would grow into the bar's place and
    // take the window with it, on screen, just before the window is deleted.
    clearContentComponent();
}

void TALVORINApplication::MainWindow::closeButtonPressed()
{
    // Hiding, not closing: a clock is meant to stay running until the session or
    // the user asks it to quit.
    platform::hideApplication();
}

void TALVORINApplication::MainWindow::parentSizeChanged()
{
    // Called when the screens change, after the framework has rebuilt its list of
    // displays with their own refresh rates and without the work area.
    windowManagerHints.honourWorkArea (leastSize());
    DocumentWindow::parentSizeChanged();
    windowActivity.windowChanged();
}

juce::Point<int> TALVORINApplication::MainWindow::leastSize() const
{
    if (auto* face = dynamic_cast<MainComponent*> (getContentComponent()))
        return face->leastWindowSize();

    return {};
}

void TALVORINApplication::MainWindow::activeWindowStatusChanged()
{
    // The title bar shows the focus; painted now, not whenever the next frame
    // would have come.
    DocumentWindow::activeWindowStatusChanged();
    windowActivity.windowChanged();
}

void TALVORINApplication::MainWindow::alphaChanged()
{
    DocumentWindow::alphaChanged();
    windowManagerHints.update();
}

void TALVORINApplication::MainWindow::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    // The framework tells of Alt going down and up only here, never as a key.
    windowMenuBar.modifierKeysChanged (modifiers);
    DocumentWindow::modifierKeysChanged (modifiers);
}
