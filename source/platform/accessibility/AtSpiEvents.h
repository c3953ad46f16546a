#pragma once

#include "platform/accessibility/AtSpiNodes.h"
#include "platform/accessibility/FrameworkEvents.h"
#include "platform/accessibility/RegistryLink.h"
#include "platform/bus/GLibLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace platform::atspi
{
    //==============================================================================
    /** The framework's accessibility events as AT-SPI signals, sent only while
        the registry lists a listener that hears them (RegistryLink::isHeard),
        so that nothing goes on the bus with nobody listening.

        Focus moves are state-changed:focused of the node left and the node
        reached, the node being AtSpiTree::focusOwner() (so the window is
        reached again as a popup closes, however it closed); a window's
        activation, read from its peer at each focus change, is
        window:activate or deactivate with state-changed:active; a
        top-level window coming or going is one children-changed add and one
        remove of its parent (the application, or the bar's entry a popup
        hangs from); title and value changes are coalesced into one
        property-change for each node, sent from the message queue.
    */
    class AtSpiEvents final : public accessibility::FrameworkEventSink,
                              public juce::FocusChangeListener,
                              private juce::AsyncUpdater
    {
    public:
        /** Both must outlive this. */
        AtSpiEvents (AtSpiNodes& nodes, const RegistryLink& link);
        ~AtSpiEvents() override;

        void frameworkEvent (const juce::AccessibilityHandler& handler, accessibility::FrameworkEvent event) override;
        void globalFocusChanged (juce::Component*) override;

        /** Off the bus: what was known of the windows and the focus goes. */
        void clear();

        /** The registry's listeners are known: the active window and the focus
            are told as they are now, as a window arriving is announced (the
            clock starting under a screen reader is embedded after its window
            took the focus, when nobody heard that).
        */
        void announce();

    private:
        void emit (const juce::AccessibilityHandler* source, const char* event, const char* interface, const char* member, const char* detail, int detail1, int detail2, GVariant* anyData);
        void emitFrom (const juce::String& sourcePath, const char* event, const char* interface, const char* member, const char* detail, int detail1, int detail2, GVariant* anyData);
        void emitStateChanged (const juce::AccessibilityHandler* source, const char* state, bool on);
        void forget (juce::AccessibilityHandler* handler);
        void followFocus();
        void followWindows();
        void handleAsyncUpdate() override;

        AtSpiNodes& nodes;
        const RegistryLink& link;
        juce::SharedResourcePointer<GLibLoop> loop;
        std::map<juce::AccessibilityHandler*, bool> windowsActive;
        std::map<juce::AccessibilityHandler*, int> pendingNames;
        juce::AccessibilityHandler* lastFocused = nullptr;
        bool focusToFollow = false;

        // The top-level windows told as added, with the path and place they
        // were told with: each is told as removed once, under that path, even
        // where its handler has already gone (and so its number with it).
        struct Announced
        {
            juce::String path;
            int index = -1;
            juce::String parentPath;
        };
        std::map<juce::AccessibilityHandler*, Announced> windowsAdded;

        void windowAdded (juce::AccessibilityHandler* window);
        void windowRemoved (juce::AccessibilityHandler* window);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AtSpiEvents)
    };
} // namespace platform::atspi
