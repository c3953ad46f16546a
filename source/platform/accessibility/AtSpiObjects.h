#pragma once

#include "platform/accessibility/AtSpiNodes.h"
#include "platform/bus/GLibLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gio/gio.h>

namespace platform::atspi
{
    //==============================================================================
    /** The AT-SPI interfaces of every node, as D-Bus objects: one subtree under
        the accessible prefix, introspected node by node (Accessible and
        Application at the root; Accessible, Component, and Action, Value and
        Text where the handler offers them), and an empty Cache (readers ask
        each node as they go).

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

    private:
        static const GDBusInterfaceVTable* dispatchNode (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, gpointer* outData, gpointer data);
        static GDBusInterfaceInfo** introspectNode (GDBusConnection*, const gchar*, const gchar*, const gchar* node, gpointer data);
        static void onMethodCall (GDBusConnection*, const gchar*, const gchar* objectPath, const gchar* interfaceName, const gchar* methodName, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data);
        static GVariant* onGetProperty (GDBusConnection*, const gchar*, const gchar* objectPath, const gchar* interfaceName, const gchar* propertyName, GError** error, gpointer data);
        static gboolean onSetProperty (GDBusConnection*, const gchar*, const gchar* objectPath, const gchar* interfaceName, const gchar* propertyName, GVariant* value, GError** error, gpointer data);

        GVariant* accessibleCall (const Node& node, const juce::String& method, GVariant* parameters);
        GVariant* componentCall (juce::AccessibilityHandler& handler, const juce::String& method, GVariant* parameters);
        GVariant* actionCall (juce::AccessibilityHandler& handler, const juce::String& method, GVariant* parameters);
        GVariant* parentReference (const Node& node);

        AtSpiNodes& nodes;
        juce::SharedResourcePointer<GLibLoop> loop;
        guint subtreeId = 0, cacheId = 0;
        juce::String desktopName, desktopPath;
        gint32 applicationId = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (AtSpiObjects)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AtSpiObjects)
    };
} // namespace platform::atspi
