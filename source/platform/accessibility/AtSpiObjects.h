#pragma once

#include "platform/accessibility/AtSpiInterface.h"
#include "platform/accessibility/AtSpiNodes.h"
#include "platform/bus/GLibLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gio/gio.h>

namespace platform::atspi
{
    //==============================================================================
    /** Every node as a D-Bus object: one subtree under the accessible prefix,
        each node introspected with the interfaces that offer themselves for it
        (nodeInterfaces, one file each), and the Cache object beside it.

        Everything is read from the framework at each call; a path whose
        handler has gone is answered with UnknownObject, a method or property
        a node does not offer with InvalidArgs or UnknownProperty.
    */
    class AtSpiObjects final
    {
    public:
        /** Reads the tree and the paths from nodes, which must outlive this. */
        explicit AtSpiObjects (AtSpiNodes& nodes);
        ~AtSpiObjects();

        /** Puts the objects on a connection, and takes them off again. */
        void exportOn (GDBusConnection* connection);
        void withdrawFrom (GDBusConnection* connection);

        /** The application's parent: the desktop the registry embedded it in. */
        void setParent (const juce::String& busName, const juce::String& path);

        /** Where the menu items' shortcuts come from (InterfaceContext::menuShortcutOf). */
        void setMenuShortcuts (std::function<juce::KeyPress (const juce::String& itemTitle)> shortcutOf);

    private:
        static const GDBusInterfaceVTable* dispatchNode (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, gpointer* outData, gpointer data);
        static GDBusInterfaceInfo** introspectNode (GDBusConnection*, const gchar*, const gchar*, const gchar* node, gpointer data);
        static void onMethodCall (GDBusConnection*, const gchar*, const gchar* objectPath, const gchar* interfaceName, const gchar* methodName, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data);
        static void onCacheCall (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* methodName, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data);
        static GVariant* onGetProperty (GDBusConnection*, const gchar*, const gchar* objectPath, const gchar* interfaceName, const gchar* propertyName, GError** error, gpointer data);
        static gboolean onSetProperty (GDBusConnection*, const gchar*, const gchar* objectPath, const gchar* interfaceName, const gchar* propertyName, GVariant* value, GError** error, gpointer data);

        InterfaceContext context;
        juce::SharedResourcePointer<GLibLoop> loop;
        guint subtreeId = 0, cacheId = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AtSpiObjects)
    };
} // namespace platform::atspi
