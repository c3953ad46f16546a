#include "application/TALVORINApplication.h"

#include "clock/MainComponent.h"
#include "platform/displays/WindowLimits.h"
#include "platform/displays/WorkArea.h"
#include "platform/process/ApplicationHiding.h"
#include "platform/x11/DisplayConnection.h"

#include <iostream>
#include <utility>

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
    platform::askForClientPositions();

    // Also before any window, which the framework reads events for.
    frameworkEventReading = std::make_unique<platform::FrameworkEventReading>();

    mainWindow = std::make_unique<MainWindow> (getApplicationName());
    accessibilityBridge = std::make_unique<platform::AccessibilityBridge>();
    accessibilityBridge->setMenuShortcuts ([this] (const juce::String& itemTitle) {
        return mainWindow != nullptr ? mainWindow->menuShortcutOf (itemTitle) : juce::KeyPress();
    });
    readerKeys = std::make_unique<ReaderKeys> (*accessibilityBridge);
}

void TALVORINApplication::shutdown()
{
    readerKeys = nullptr;
    mainWindow = nullptr;
    accessibilityBridge = nullptr;
    frameworkEventReading = nullptr;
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
    setConstrainer (&gripRule);
    gripRule.setMinimumOnscreenAmounts (0x10000, 16, 24, 16);
    // The framework's own limits for a document window: the face's rule makes
    // the least width 306, and X's 16-bit sizes hold the largest.
    gripRule.setSizeLimits (MainComponent::leastWindowHeight, MainComponent::leastWindowHeight, platform::largestWindowSize + 1, platform::largestWindowSize + 1);
    setContentOwned (new MainComponent(), true);
    setResizable (true, true);
    setAlwaysOnTop (true);
    setAlpha (0.8f);

    // One window, as on Linux: on Windows the framework would draw a shadow
    // round a window with its own title bar in four more windows of its own.
    setDropShadowEnabled (false);

    // Before it is placed: a usable area too small for the window at its least
    // size is taken as the whole display, so that its title bar stays on it.
    windowManagerHints.honourWorkArea (leastSize());
    centreWithSize (getWidth(), getHeight());

    // Put on the desktop only now, with its size, place and stacking known: the
    // framework makes a new native window for each change of always-on-top, and
    // one made earlier would be made again at once.
    addToDesktop();
    setVisible (true);

    // From here on, sizes come from the window manager too.
    sizeRequests.emplace (juce::Point<int> (getWidth(), getHeight()));
    // A window manager with no iconic state (i3, bspwm, dwm, xmonad,
    // herbstluftwm) leaves the window mapped and shown after the close button
    // or Hide: there they do what a window's close button does on those
    // desktops, and the clock quits.
    platform::setAfterHiding ([this] { checkHiddenAfterClose(); });

    windowManagerHints.onConfigured = [this] (juce::Point<int> size) {
        if (sizeRequests.has_value() && ! askingForSize)
            answer (sizeRequests->configured (size, juce::Time::getMillisecondCounter()));
    };

    // Painted whole once it is on screen: on Windows, as the window is shown
    // its activation paints it at once, and under Wine that first paint came
    // without the title's text, which nothing drew again while the clock
    // idled (only its face repaints each second).
    juce::MessageManager::callAsync ([window = SafePointer<MainWindow> (this)] {
        if (window != nullptr)
            window->repaint();
    });
}

TALVORINApplication::MainWindow::~MainWindow()
{
    windowManagerHints.onConfigured = nullptr;
    platform::setAfterHiding (nullptr);
    stopTimer (hideCheckTimer);
    stopTimer (askAgainTimer);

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

void TALVORINApplication::MainWindow::checkHiddenAfterClose()
{
    hideChecksLeft = hideAnswerMs / hideCheckMs;
    startTimer (hideCheckTimer, hideCheckMs);
}

void TALVORINApplication::MainWindow::timerCallback (int timerID)
{
    if (timerID == askAgainTimer)
    {
        stopTimer (askAgainTimer);

        if (sizeRequests.has_value() && ! sizeRequests->isImposed())
        {
            const auto size = sizeRequests->lastRequest();
            windowManagerHints.askAgainFor (getScreenBounds().withSize (size.x, size.y));
        }

        return;
    }

    // Hidden at any look, even if restored since, it was minimised: done.
    if (! windowManagerHints.isShown() || ! isShowing())
    {
        stopTimer (hideCheckTimer);
        return;
    }

    if (--hideChecksLeft <= 0)
    {
        stopTimer (hideCheckTimer);

        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }
}

//==============================================================================
juce::Point<int> TALVORINApplication::MainWindow::fittedSize (juce::Point<int> size)
{
    auto* face = dynamic_cast<MainComponent*> (getContentComponent());

    if (face == nullptr)
        return size;

    const auto frame = getContentComponentBorder();
    return MainComponent::windowSizeFor (MainComponent::heightWithin (size.y - frame.getTopAndBottom(), face->getSizeLimits()), frame);
}

void TALVORINApplication::MainWindow::askFor (juce::Rectangle<int> bounds)
{
    const juce::ScopedValueSetter<bool> own (askingForSize, true);

    if (sizeRequests.has_value() && (bounds.getWidth() != getWidth() || bounds.getHeight() != getHeight()))
        sizeRequests->asked ({ bounds.getWidth(), bounds.getHeight() }, juce::Time::getMillisecondCounter());

    setBounds (bounds);
}

void TALVORINApplication::MainWindow::resized()
{
    DocumentWindow::resized();

    // Its own requests, and sizes before the window is shown, are its own; a
    // layout of its parts (the menu bar coming or going) is no new size.
    const juce::Point<int> size (getWidth(), getHeight());

    if (std::exchange (lastSize, size) == size || askingForSize || ! sizeRequests.has_value() || getContentComponent() == nullptr || isMinimised())
        return;

    // While the user drags the grip, a size the window manager reports is an
    // answer to one of the drag's steps, which the next step asks past: a
    // slow clock reads several of them late, and counted as refusals they
    // would impose one and undo the rest of the drag.
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    auto* pressed = mouse.isDragging() ? mouse.getComponentUnderMouse() : nullptr;

    if (pressed != nullptr && (pressed == this || isParentOf (pressed)))
        return;

    // A size the window did not ask for: a tool's, or the window manager's
    // answer to a request. Asked again only as long as the window manager
    // lets it have its own; a tile, a maximise or a full screen is taken, and
    // the face drawn in the middle of it.
    const auto now = juce::Time::getMillisecondCounter();

    answer (sizeRequests->given (size, fittedSize (size) == size, now));
}

void TALVORINApplication::MainWindow::answer (platform::SizeRequests::Answer answer)
{
    const juce::Point<int> size (getWidth(), getHeight());

    switch (answer)
    {
        case platform::SizeRequests::Answer::take:
            break;

        case platform::SizeRequests::Answer::askFit:
        {
            const auto fitted = fittedSize (size);
            askFor (getBounds().withSize (fitted.x, fitted.y));
            break;
        }

        case platform::SizeRequests::Answer::askEarlier:
        {
            // Floated again: the size it had, inside the usable area, from
            // where the window manager has just put it. The cue can come from
            // the server before the framework has read the move (bspwm floats
            // a window with a restack, then a move), and the place the
            // framework still believes in is the tile's.
            const auto earlier = sizeRequests->earlierSize (juce::Time::getMillisecondCounter());
            const auto bounds = windowManagerHints.boundsOnServer().value_or (getBounds()).withSize (earlier.x, earlier.y);
            const auto area = MainComponent::usableAreaFor (bounds);
            askFor (area.isEmpty() ? bounds : platform::placedWithin (bounds, area, false));
            break;
        }
    }
}

void TALVORINApplication::MainWindow::GripRule::checkBounds (juce::Rectangle<int>& bounds,
                                                             const juce::Rectangle<int>& previous,
                                                             const juce::Rectangle<int>& limits,
                                                             bool stretchingTop,
                                                             bool stretchingLeft,
                                                             bool stretchingBottom,
                                                             bool stretchingRight)
{
    ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft, stretchingBottom, stretchingRight);

    // A move keeps the size it has, 4:1 or a window manager's.
    if (! (stretchingTop || stretchingLeft || stretchingBottom || stretchingRight))
        return;

    // The height the user aims at decides, the width follows; held within the
    // room right of and below where the window is.
    const auto fitted = window.fittedSize ({ bounds.getWidth(), bounds.getHeight() });
    bounds.setSize (fitted.x, fitted.y);
}

void TALVORINApplication::MainWindow::GripRule::applyBoundsToComponent (juce::Component& component, juce::Rectangle<int> bounds)
{
    if (&component == &window && (bounds.getWidth() != window.getWidth() || bounds.getHeight() != window.getHeight()))
        window.askFor (bounds);
    else
        ComponentBoundsConstrainer::applyBoundsToComponent (component, bounds);
}

void TALVORINApplication::MainWindow::GripRule::resizeEnd()
{
    // The size the grip left is asked for once more with the button up:
    // fvwm3 applies no request while the button is held on the window.
    window.startTimer (askAgainTimer, askAgainAfterMs);
}

void TALVORINApplication::MainWindow::childBoundsChanged (juce::Component* child)
{
    // A size forced on the window smaller than its own frame leaves the face
    // no room at all; fitting the window to that would be fitting it to
    // nothing, and the size rule answers such a size anyway.
    if (child != nullptr && child == getContentComponent() && (child->getWidth() <= 0 || child->getHeight() <= 0))
        return;

    DocumentWindow::childBoundsChanged (child);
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
