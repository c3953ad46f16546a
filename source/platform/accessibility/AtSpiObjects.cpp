/*
 * Serves the accessibility tree over GDBus by routing each call to the handler of the interface it
 * names. exportOn registers a subtree for the nodes and a single object for the Cache. For a node,
 * GDBus asks introspectNode what is offered there and dispatchNode for the callbacks, which
 * resolve the path afresh, check the interface and pass the shared context on. No node is held
 * between calls, so a handler that goes away meanwhile is noticed at the next one.
 */
#include "platform/accessibility/AtSpiObjects.h"

#include <vector>

namespace platform::atspi
{
    namespace
    {
        // The interface a call names, where a node may offer it.
        const Interface* nodeInterfaceNamed (const char* name)
        {
            // The Cache is not in this list, so a call that names it on a node's path finds
            // nothing here.
            for (const auto* interface : nodeInterfaces)
                if (std::strcmp (interface->name, name) == 0)
                    return interface;

            return nullptr;
        }

        // Finishes the call one way or the other: a default Reply has no value and goes out as
        // InvalidArgs with "Not offered here". Either GDBus function takes over the invocation,
        // which must not be used afterwards, and a floating value is consumed with it.
        void answer (GDBusMethodInvocation* invocation, const Reply& reply)
        {
            if (reply.value == nullptr)
                g_dbus_method_invocation_return_dbus_error (invocation, errorName::invalidArgs, reply.refusal);
            else
                g_dbus_method_invocation_return_value (invocation, reply.value);
        }

        gchar** enumerateNodes (GDBusConnection*, const gchar*, const gchar*, gpointer)
        {
            // A lone null terminator, so an empty list: nodes are not enumerated under the prefix.
            // Calls to them still arrive because of the dispatch flag given in exportOn.
            return g_new0 (gchar*, 1);
        }
    } // namespace

    //==============================================================================
    AtSpiObjects::AtSpiObjects (AtSpiNodes& n)
        : context (n)
    {
    }

    // Takes nothing off the bus. The registrations hold a plain pointer to this object, so
    // withdrawFrom has to be called before it goes.
    AtSpiObjects::~AtSpiObjects() = default;

    // To be paired with withdrawFrom: a second export without one would overwrite the ids, and the
    // first registrations could no longer be removed.
    void AtSpiObjects::exportOn (GDBusConnection* connection)
    {
        static const GDBusSubtreeVTable subtree { enumerateNodes, introspectNode, dispatchNode, {} };
        subtreeId = g_dbus_connection_register_subtree (connection,
                                                        accessiblePrefix,
                                                        &subtree,
                                                        G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES,
                                                        this,
                                                        nullptr,
                                                        nullptr);

        // Only method calls are handled for the Cache; the two empty places are the property
        // getter and setter.
        static const GDBusInterfaceVTable cache { onCacheCall, nullptr, nullptr, {} };
        cacheId = g_dbus_connection_register_object (connection, cachePath, interfaceInfoOf (cacheInterface), &cache, this, nullptr, nullptr);
    }

    // Needs the connection that was given to exportOn, since the ids mean something only there.
    // GDBus returns 0 for a registration that failed, so the checks cover that case as well as a
    // withdrawal before any export or a repeated one.
    void AtSpiObjects::withdrawFrom (GDBusConnection* connection)
    {
        if (subtreeId != 0)
            g_dbus_connection_unregister_subtree (connection, subtreeId);

        if (cacheId != 0)
            g_dbus_connection_unregister_object (connection, cacheId);

        subtreeId = cacheId = 0;
    }

    void AtSpiObjects::setParent (const juce::String& busName, const juce::String& path)
    {
        // Handlers receive the context by reference at each call, so a new parent shows in the
        // next answer without exporting again.
        context.desktopName = busName;
        context.desktopPath = path;
    }

    void AtSpiObjects::setMenuShortcuts (std::function<juce::KeyPress (const juce::String&)> shortcutOf)
    {
        context.menuShortcutOf = std::move (shortcutOf);
    }

    //==============================================================================
    GDBusInterfaceInfo** AtSpiObjects::introspectNode (GDBusConnection*, const gchar*, const gchar*, const gchar* node, gpointer data)
    {
        // GDBus passes no node name when it asks about the prefix itself, which has no interfaces
        // of its own.
        if (node == nullptr)
            return nullptr;

        // GLib hands over the path of the call, not of the subtree: the
        // node's own name is what identifies it.
        const auto found = static_cast<AtSpiObjects*> (data)->context.nodes.nodeAt ((juce::String (accessiblePrefix) + "/" + node).toRawUTF8());

        // A path that names no live node is given every interface, so that a
        // call to it reaches onMethodCall and is answered UnknownObject
        // (GDBus would say UnknownMethod of an interface it was not given).
        std::vector<const Interface*> offered;

        for (const auto* interface : nodeInterfaces)
            if (! found.exists() || interface->isOfferedBy (found))
                offered.push_back (interface);

        // The zeroed extra place ends the array: three interfaces offered make four places, the
        // last one null.
        auto** infos = g_new0 (GDBusInterfaceInfo*, offered.size() + 1);

        // GDBus releases each entry and frees the array when done, so every entry takes its own
        // reference and the description kept by interfaceInfoOf survives.
        for (size_t i = 0; i < offered.size(); ++i)
            infos[i] = g_dbus_interface_info_ref (interfaceInfoOf (*offered[i]));

        return infos;
    }

    const GDBusInterfaceVTable* AtSpiObjects::dispatchNode (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, gpointer* outData, gpointer data)
    {
        // Static because GDBus uses the table after this returns. The callbacks get this object as
        // their data and find the node from the path themselves.
        static const GDBusInterfaceVTable table { onMethodCall, onGetProperty, onSetProperty, {} };
        *outData = data;
        return &table;
    }

    //==============================================================================
    void AtSpiObjects::onMethodCall (GDBusConnection*, const gchar*, const gchar* objectPath, const gchar* interfaceName, const gchar* methodName, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto& self = *static_cast<AtSpiObjects*> (data);
        const auto node = self.context.nodes.nodeAt (objectPath);

        // A node that has gone since the reader learnt its path.
        if (! node.exists())
        {
            g_dbus_method_invocation_return_dbus_error (invocation, errorName::unknownObject, "That object no longer exists");
            return;
        }

        const auto* interface = nodeInterfaceNamed (interfaceName);

        // Asked again although introspection has already chosen the interfaces: the node may have
        // changed since, and a path that named nothing was given them all.
        if (interface != nullptr && interface->isOfferedBy (node))
            answer (invocation, interface->call (self.context, node, juce::String::fromUTF8 (methodName), parameters));
        else
            answer (invocation, {});

        self.loop->kick();
    }

    void AtSpiObjects::onCacheCall (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* methodName, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto& self = *static_cast<AtSpiObjects*> (data);
        // No node stands behind the Cache, so its handler gets an empty one and works from the
        // context.
        answer (invocation, cacheInterface.call (self.context, {}, juce::String::fromUTF8 (methodName), parameters));
    }

    GVariant* AtSpiObjects::onGetProperty (GDBusConnection*, const gchar*, const gchar* objectPath, const gchar* interfaceName, const gchar* propertyName, GError** error, gpointer data)
    {
        auto& self = *static_cast<AtSpiObjects*> (data);
        const auto node = self.context.nodes.nodeAt (objectPath);

        if (! node.exists())
        {
            g_set_error (error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "That object no longer exists");
            return nullptr;
        }

        // Stays null for an unknown interface, one the node does not offer, or a property without
        // a value, so the three share one error below. GDBus requires the error to be set whenever
        // null is returned.
        GVariant* value = nullptr;

        if (const auto* interface = nodeInterfaceNamed (interfaceName); interface != nullptr && interface->isOfferedBy (node))
            value = interface->getProperty (self.context, node, juce::String::fromUTF8 (propertyName));

        if (value == nullptr)
            g_set_error (error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No such property here");

        return value;
    }

    gboolean AtSpiObjects::onSetProperty (GDBusConnection*, const gchar*, const gchar* objectPath, const gchar* interfaceName, const gchar* propertyName, GVariant* value, GError** error, gpointer data)
    {
        auto& self = *static_cast<AtSpiObjects*> (data);
        const auto node = self.context.nodes.nodeAt (objectPath);

        if (! node.exists())
        {
            g_set_error (error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "That object no longer exists");
            return FALSE;
        }

        // The setter is optional in an Interface and is tested before use. A missing setter, an
        // interface not offered and a setter returning false all fall through to the same
        // read-only error.
        if (const auto* interface = nodeInterfaceNamed (interfaceName); interface != nullptr && interface->setProperty != nullptr && interface->isOfferedBy (node))
            if (interface->setProperty (self.context, node, juce::String::fromUTF8 (propertyName), value))
                return TRUE;

        g_set_error (error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "Not writable here");
        return FALSE;
    }
} // namespace platform::atspi
