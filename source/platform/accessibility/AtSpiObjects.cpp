/*
 * Answers assistive technology's D-Bus questions about a JUCE accessibility tree, in the terms of
 * the AT-SPI interfaces. exportOn registers one subtree for the nodes and one fixed cache object;
 * GLib then asks introspectNode what a path offers and dispatchNode which callbacks serve it. Each
 * callback turns the object path back into a Node through the shared AtSpiNodes, picks a handler
 * by interface name and builds the reply as a GVariant. A null reply or value means the request is
 * not offered, and the callback turns it into a D-Bus error. Nodes are looked up afresh for each
 * request, so a path may outlive what it named.
 */
#include "platform/accessibility/AtSpiObjects.h"

#include "platform/accessibility/AtSpiRules.h"

namespace platform::atspi
{
    namespace
    {
        // Sent when a path no longer leads to a node; invalidArgs below serves for a call that
        // found its node, or the cache, but got no reply built for it.
        constexpr const char* unknownObject = "org.freedesktop.DBus.Error.UnknownObject";
        constexpr const char* invalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

        // The interfaces as at-spi2-core 2.46 describes them, less what a
        // read-only tree has no use for.
        constexpr const char* introspection = R"xml(
<node>
  <interface name="org.a11y.atspi.Accessible">
    <property name="Name" type="s" access="read"/>
    <property name="Description" type="s" access="read"/>
    <property name="HelpText" type="s" access="read"/>
    <property name="Parent" type="(so)" access="read"/>
    <property name="ChildCount" type="i" access="read"/>
    <property name="Locale" type="s" access="read"/>
    <property name="AccessibleId" type="s" access="read"/>
    <method name="GetChildAtIndex"><arg direction="in" type="i"/><arg direction="out" type="(so)"/></method>
    <method name="GetChildren"><arg direction="out" type="a(so)"/></method>
    <method name="GetIndexInParent"><arg direction="out" type="i"/></method>
    <method name="GetRelationSet"><arg direction="out" type="a(ua(so))"/></method>
    <method name="GetRole"><arg direction="out" type="u"/></method>
    <method name="GetRoleName"><arg direction="out" type="s"/></method>
    <method name="GetLocalizedRoleName"><arg direction="out" type="s"/></method>
    <method name="GetState"><arg direction="out" type="au"/></method>
    <method name="GetAttributes"><arg direction="out" type="a{ss}"/></method>
    <method name="GetApplication"><arg direction="out" type="(so)"/></method>
    <method name="GetInterfaces"><arg direction="out" type="as"/></method>
  </interface>
  <interface name="org.a11y.atspi.Application">
    <property name="ToolkitName" type="s" access="read"/>
    <property name="Version" type="s" access="read"/>
    <property name="AtspiVersion" type="s" access="read"/>
    <property name="Id" type="i" access="readwrite"/>
    <method name="GetLocale"><arg direction="in" type="u"/><arg direction="out" type="s"/></method>
    <method name="RegisterEventListener"><arg direction="in" type="s"/></method>
    <method name="DeregisterEventListener"><arg direction="in" type="s"/></method>
    <method name="GetApplicationBusAddress"><arg direction="out" type="s"/></method>
  </interface>
  <interface name="org.a11y.atspi.Component">
    <method name="Contains"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="b"/></method>
    <method name="GetAccessibleAtPoint"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="(so)"/></method>
    <method name="GetExtents"><arg direction="in" type="u"/><arg direction="out" type="(iiii)"/></method>
    <method name="GetPosition"><arg direction="in" type="u"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetSize"><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetLayer"><arg direction="out" type="u"/></method>
    <method name="GetMDIZOrder"><arg direction="out" type="n"/></method>
    <method name="GrabFocus"><arg direction="out" type="b"/></method>
    <method name="GetAlpha"><arg direction="out" type="d"/></method>
  </interface>
  <interface name="org.a11y.atspi.Action">
    <property name="NActions" type="i" access="read"/>
    <method name="GetDescription"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
    <method name="GetName"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
    <method name="GetLocalizedName"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
    <method name="GetKeyBinding"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
    <method name="GetActions"><arg direction="out" type="a(sss)"/></method>
    <method name="DoAction"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  </interface>
  <interface name="org.a11y.atspi.Value">
    <property name="MinimumValue" type="d" access="read"/>
    <property name="MaximumValue" type="d" access="read"/>
    <property name="MinimumIncrement" type="d" access="read"/>
    <property name="CurrentValue" type="d" access="readwrite"/>
    <property name="Text" type="s" access="read"/>
  </interface>
  <interface name="org.a11y.atspi.Text">
    <property name="CharacterCount" type="i" access="read"/>
    <property name="CaretOffset" type="i" access="read"/>
    <method name="GetText"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
    <method name="GetCharacterAtOffset"><arg direction="in" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetStringAtOffset"><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="s"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetTextAtOffset"><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="s"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetNSelections"><arg direction="out" type="i"/></method>
    <method name="GetSelection"><arg direction="in" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetAttributes"><arg direction="in" type="i"/><arg direction="out" type="a{ss}"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetAttributeRun"><arg direction="in" type="i"/><arg direction="in" type="b"/><arg direction="out" type="a{ss}"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetAttributeValue"><arg direction="in" type="i"/><arg direction="in" type="s"/><arg direction="out" type="s"/></method>
    <method name="GetDefaultAttributes"><arg direction="out" type="a{ss}"/></method>
    <method name="GetDefaultAttributeSet"><arg direction="out" type="a{ss}"/></method>
    <method name="GetCharacterExtents"><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetRangeExtents"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
    <method name="GetOffsetAtPoint"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="i"/></method>
  </interface>
  <interface name="org.a11y.atspi.Cache">
    <method name="GetItems"><arg direction="out" type="a((so)(so)(so)iiassusau)"/></method>
    <signal name="AddAccessible"><arg type="((so)(so)(so)iiassusau)"/></signal>
    <signal name="RemoveAccessible"><arg type="(so)"/></signal>
  </interface>
</node>)xml";

        // GLib checks incoming calls against this description before the callbacks see them:
        // method names, argument types and whether a property may be read or written. The format
        // strings given to g_variant_get further down therefore have to match the XML; change the
        // two together.
        GDBusNodeInfo* interfaces()
        {
            // Parsed once and kept for the process.
            static GDBusNodeInfo* const info = g_dbus_node_info_new_for_xml (introspection, nullptr);
            return info;
        }

        // The result is borrowed from the parsed description, with no reference added, so code
        // that gives it away must take one first, as introspectNode does. A name absent from the
        // XML gives null.
        GDBusInterfaceInfo* interfaceNamed (const char* name)
        {
            return g_dbus_node_info_lookup_interface (interfaces(), name);
        }

        // These serve both as lookup keys into the XML and as the values compared with incoming
        // calls, so each must match its interface element exactly.
        constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
        constexpr const char* applicationInterface = "org.a11y.atspi.Application";
        constexpr const char* componentInterface = "org.a11y.atspi.Component";
        constexpr const char* actionInterface = "org.a11y.atspi.Action";
        constexpr const char* valueInterface = "org.a11y.atspi.Value";
        constexpr const char* textInterface = "org.a11y.atspi.Text";
        constexpr const char* cacheInterface = "org.a11y.atspi.Cache";

        // AT-SPI sends a state set as an array of two 32-bit words, the first holding states 0 to
        // 31 and the second the rest. The array returned is floating, and the tuple the caller
        // wraps it in takes it over.
        GVariant* wordsOf (std::array<juce::uint32, 2> words)
        {
            GVariant* items[] = { g_variant_new_uint32 (words[0]), g_variant_new_uint32 (words[1]) };
            return g_variant_new_array (G_VARIANT_TYPE_UINT32, items, 2);
        }

        // Gathers plain facts from the handler and its component into StateInputs and leaves the
        // mapping to AT-SPI bits to stateWordsFor. The result is already the complete reply tuple,
        // so accessibleCall returns it as it is.
        GVariant* stateOf (const Node& node)
        {
            // The root stands for the application and has no handler, so this must come before the
            // dereference below. It reports two zero words: no states set.
            if (node.isRoot)
                return g_variant_new ("(@au)", wordsOf ({ 0, 0 }));

            const auto& handler = *node.handler;
            const auto& component = handler.getComponent();
            atspi::StateInputs inputs;
            inputs.state = handler.getCurrentState();
            inputs.enabled = component.isEnabled();
            inputs.showing = component.isShowing();
            inputs.visible = component.isVisible();
            // False asks about this handler alone. With true, as further down, focus on a
            // descendant counts as well.
            inputs.focused = handler.hasFocus (false);

            if (AtSpiNodes::isTopLevel (handler))
            {
                inputs.active = AtSpiNodes::isWindowActive (handler);
                // The window counts as focused while it is active and nothing in
                // it has the framework's focus.
                inputs.focused = inputs.focused || (inputs.active && ! handler.hasFocus (true));

                // Only a ResizableWindow can say whether it resizes; other top-level components
                // leave the input at its initial value.
                if (auto* window = dynamic_cast<const juce::ResizableWindow*> (&component))
                    inputs.resizable = window->isResizable();
            }

            // Text is tried before value, so a handler offering both takes its read-only flag from
            // the text interface and is also marked single-line.
            if (auto* text = handler.getTextInterface())
            {
                inputs.readOnly = text->isReadOnly();
                inputs.singleLine = true;
            }
            else if (auto* value = handler.getValueInterface())
            {
                inputs.readOnly = value->isReadOnly();
            }

            return g_variant_new ("(@au)", wordsOf (atspi::stateWordsFor (inputs)));
        }

        // The one source for what a node offers: introspectNode hands the list to GLib and
        // GetInterfaces reports it to readers, so the two cannot disagree. The conditions here
        // should stay in step with the branches in onMethodCall and onGetProperty.
        juce::StringArray interfacesOf (const Node& node)
        {
            juce::StringArray names { accessibleInterface };

            // The root has no handler to question, so it leaves before the checks below, with the
            // Accessible and Application interfaces only.
            if (node.isRoot)
            {
                names.add (applicationInterface);
                return names;
            }

            names.add (componentInterface);

            // Tests the translated list, not the raw JUCE actions: a handler whose actions all
            // lack an AT-SPI counterpart gets no Action interface. actionCall and NActions use the
            // same translation.
            if (! atspi::actionsOf (node.handler->getActions()).empty())
                names.add (actionInterface);

            if (node.handler->getValueInterface() != nullptr)
                names.add (valueInterface);

            if (node.handler->getTextInterface() != nullptr)
                names.add (textInterface);

            return names;
        }

        //==============================================================================
        gchar** enumerateNodes (GDBusConnection*, const gchar*, const gchar*, gpointer)
        {
            // An empty list, made of just its null terminator, which GLib frees. Nodes are not
            // listed here; the flag passed in exportOn lets calls reach them all the same.
            return g_new0 (gchar*, 1);
        }

        // Gives the component's rectangle in physical pixels, relative to the origin that
        // coordType selects. Only the position depends on coordType, never the size. At a scale of
        // 1, a button at (130, 90) in a window at (100, 50) is at (130, 90) for type 0 and (30,
        // 40) for type 1.
        juce::Rectangle<int> extentsOf (const juce::AccessibilityHandler& handler, juce::uint32 coordType)
        {
            const auto& component = handler.getComponent();
            const auto& displays = juce::Desktop::getInstance().getDisplays();
            // Converted to physical pixels before any subtraction, and the origins below are
            // converted too, so that both sides of each difference are in the same unit.
            auto bounds = displays.logicalToPhysical (component.getScreenBounds());

            // 0: the screen's, 1: the window's, 2: the parent's coordinates.
            if (coordType == 1)
                if (auto* top = component.getTopLevelComponent())
                    bounds -= displays.logicalToPhysical (top->getScreenBounds()).getPosition();

            // Uses the parent in the exposed tree, which need not be the component's direct
            // parent. Where there is none, the screen position stands.
            if (coordType == 2)
                if (auto* parent = AtSpiNodes::exposedParentOf (handler))
                    bounds -= displays.logicalToPhysical (parent->getComponent().getScreenBounds()).getPosition();

            return bounds;
        }

        // The way back from extentsOf: takes a physical point in the reader's coordinate system
        // and gives the logical screen point that JUCE's hit tests expect.
        juce::Point<int> screenPointFor (const juce::AccessibilityHandler& handler, int x, int y, juce::uint32 coordType)
        {
            // The difference between the handler's two positions is the shift between the systems.
            // With the handler at (30, 40) in its window and (130, 90) on screen, the window point
            // (35, 45) becomes (35 - 30 + 130, 45 - 40 + 90) = (135, 95), which is then converted
            // to logical units.
            const auto here = extentsOf (handler, coordType);
            const auto onScreen = extentsOf (handler, 0);
            return juce::Desktop::getInstance().getDisplays().physicalToLogical (juce::Point<int> (x, y) - here.getPosition() + onScreen.getPosition());
        }

        // Needs nothing from the node, since the answers are the same for the whole process. Null
        // tells onMethodCall to send the error.
        GVariant* applicationCall (const juce::String& method)
        {
            if (method == "GetLocale")
                return g_variant_new ("(s)", "");

            // The empty tuple is the reply of a method without results. It must not be null, which
            // onMethodCall would turn into an error; the event name in the request is not recorded
            // here.
            if (method == "RegisterEventListener" || method == "DeregisterEventListener")
                return g_variant_new ("()");

            // No peer-to-peer server: readers use the accessibility bus.
            if (method == "GetApplicationBusAddress")
                return g_variant_new ("(s)", "");

            return nullptr;
        }

        // Offsets count characters of the juce::String, not UTF-8 bytes, and ranges exclude their
        // end. Null means the method is not offered.
        GVariant* textCall (const juce::AccessibilityHandler& handler, const juce::AccessibilityTextInterface& text, const juce::String& method, GVariant* parameters)
        {
            // Read once per call: the face's text is the time of the reading.
            const auto all = text.getAllText();
            const auto length = all.length();

            if (method == "GetText")
            {
                gint32 start = 0, end = 0;
                g_variant_get (parameters, "(ii)", &start, &end);

                // A negative end means up to the end of the text. The end is settled first because
                // it is the upper limit for start. With 5 characters, (2, -1) becomes 2 to 5, and
                // (7, -1) becomes 5 to 5, an empty string rather than an error.
                if (end < 0 || end > length)
                    end = length;

                start = juce::jlimit (0, end, start);
                // toRawUTF8 points into the temporary substring, which lives until the end of this
                // statement; g_variant_new has copied the characters by then. The same holds for
                // the other replies built from temporaries.
                return g_variant_new ("(s)", all.substring (start, end).toRawUTF8());
            }

            if (method == "GetCharacterAtOffset")
            {
                gint32 offset = 0;
                g_variant_get (parameters, "(i)", &offset);
                // The character travels as its Unicode code point. An offset outside the text, the
                // one just past the last character included, gives 0.
                return g_variant_new ("(i)", offset >= 0 && offset < length ? (gint32) all[offset] : 0);
            }

            if (method == "GetStringAtOffset" || method == "GetTextAtOffset")
            {
                gint32 offset = 0;
                guint32 boundary = 0;
                g_variant_get (parameters, "(iu)", &offset, &boundary);
                // pieceAt finds the range around the offset for the requested boundary. The reply
                // carries that range beside the string, so a reader can step on from its end.
                const auto [start, end] = atspi::pieceAt (all, offset, boundary);
                return g_variant_new ("(sii)", all.substring (start, end).toRawUTF8(), start, end);
            }

            // There is at most one selection, and an empty one, which is just a caret, counts as
            // none.
            if (method == "GetNSelections")
                return g_variant_new ("(i)", text.getSelection().isEmpty() ? 0 : 1);

            // With a single selection to offer, the requested index is not read. When nothing is
            // selected, start and end are equal.
            if (method == "GetSelection")
            {
                const auto selection = text.getSelection();
                return g_variant_new ("(ii)", selection.getStart(), selection.getEnd());
            }

            // A lambda, so that an array is made only in the branches that use it: each one is
            // floating and is taken over by the tuple it goes into. The element type is given
            // because an empty array has no child to infer it from.
            const auto noAttributes = [] { return g_variant_new_array (G_VARIANT_TYPE ("{ss}"), nullptr, 0); };

            // The whole text is one run without attributes, so whatever the offset asked for, the
            // run goes from 0 to the length and a reader walking the runs stops after one.
            if (method == "GetAttributes" || method == "GetAttributeRun")
                return g_variant_new ("(@a{ss}ii)", noAttributes(), 0, length);

            if (method == "GetDefaultAttributes" || method == "GetDefaultAttributeSet")
                return g_variant_new ("(@a{ss})", noAttributes());

            if (method == "GetAttributeValue")
                return g_variant_new ("(s)", "");

            if (method == "GetCharacterExtents" || method == "GetRangeExtents")
            {
                gint32 start = 0, end = 0;
                guint32 coordType = 0;

                if (method == "GetCharacterExtents")
                {
                    g_variant_get (parameters, "(iu)", &start, &coordType);
                    // A character is handled as a range of length one: offset 4 becomes 4 to 5.
                    end = start + 1;
                }
                else
                {
                    g_variant_get (parameters, "(iiu)", &start, &end, &coordType);
                }

                // getTextBounds may return several rectangles, for instance one for each line;
                // getBounds joins them into the single box that encloses them all, which is all
                // the reply has room for.
                auto bounds = text.getTextBounds ({ start, end }).getBounds();
                // The shift from screen coordinates to the requested system, zero for type 0. With
                // the handler at (130, 90) on screen and (30, 40) in its window the shift is
                // (-100, -50), so text at (140, 95) is reported at (40, 45).
                const auto offset = extentsOf (handler, coordType).getPosition() - extentsOf (handler, 0).getPosition();
                // The conversion comes before the shift because the shift is already in physical
                // pixels.
                bounds = juce::Desktop::getInstance().getDisplays().logicalToPhysical (bounds) + offset;
                return g_variant_new ("(iiii)", bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight());
            }

            if (method == "GetOffsetAtPoint")
            {
                gint32 x = 0, y = 0;
                guint32 coordType = 0;
                g_variant_get (parameters, "(iiu)", &x, &y, &coordType);
                return g_variant_new ("(i)", text.getOffsetAtPoint (screenPointFor (handler, x, y, coordType)));
            }

            return nullptr;
        }

        // Serves the fixed cache path, apart from the node callbacks: it uses no node and ignores
        // its user data. The empty array is typed in full so that the reply still has the
        // signature the XML promises.
        void onCacheCall (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* methodName, GVariant*, GDBusMethodInvocation* invocation, gpointer)
        {
            // Nothing is cached: readers ask each node as they go.
            if (juce::String (methodName) == "GetItems")
                g_dbus_method_invocation_return_value (invocation,
                                                       g_variant_new ("(@a((so)(so)(so)iiassusau))",
                                                                      g_variant_new_array (G_VARIANT_TYPE ("((so)(so)(so)iiassusau)"), nullptr, 0)));
            else
                g_dbus_method_invocation_return_dbus_error (invocation, invalidArgs, "Not offered here");
        }
    } // namespace

    //==============================================================================
    AtSpiObjects::AtSpiObjects (AtSpiNodes& n)
        : nodes (n)
    {
    }

    // Withdraws nothing by itself. GLib holds a plain pointer to this object as user data from
    // exportOn on, so withdrawFrom has to be called before the object goes.
    AtSpiObjects::~AtSpiObjects() = default;

    // GLib runs the callbacks in the main context that is the thread default of the thread calling
    // this. Since they read and change JUCE components, that context has to be run on the message
    // thread.
    void AtSpiObjects::exportOn (GDBusConnection* connection)
    {
        static const GDBusSubtreeVTable subtree { enumerateNodes, introspectNode, dispatchNode, {} };
        // The flag is essential: enumerateNodes names no nodes, and without it GLib would refuse
        // calls to every path below the prefix. No error is collected; a failed registration shows
        // as an id of 0, which withdrawFrom skips.
        subtreeId = g_dbus_connection_register_subtree (connection,
                                                        accessiblePrefix,
                                                        &subtree,
                                                        G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES,
                                                        this,
                                                        nullptr,
                                                        nullptr);

        // The cache has a fixed path and no properties, so it is registered as an ordinary object
        // with a method callback alone.
        static const GDBusInterfaceVTable cache { onCacheCall, nullptr, nullptr, {} };
        cacheId = g_dbus_connection_register_object (connection, "/org/a11y/atspi/cache", interfaceNamed (cacheInterface), &cache, this, nullptr, nullptr);
    }

    // Must be given the connection that exportOn was given, since the ids mean something only
    // there.
    void AtSpiObjects::withdrawFrom (GDBusConnection* connection)
    {
        if (subtreeId != 0)
            g_dbus_connection_unregister_subtree (connection, subtreeId);

        if (cacheId != 0)
            g_dbus_connection_unregister_object (connection, cacheId);

        // Zero marks both as not registered, so a second call does nothing and exportOn may be
        // called again.
        subtreeId = cacheId = 0;
    }

    // Sets what the root reports as its Parent, an object on another bus connection. While the
    // name is empty the root answers with the null reference. The path has to be a valid D-Bus
    // object path, because it is packed as type "o".
    void AtSpiObjects::setParent (const juce::String& busName, const juce::String& path)
    {
        desktopName = busName;
        desktopPath = path;
    }

    //==============================================================================
    GDBusInterfaceInfo** AtSpiObjects::introspectNode (GDBusConnection*, const gchar*, const gchar*, const gchar* node, gpointer data)
    {
        // Null stands for the prefix path itself, which is no node. Returning null here or below
        // tells GLib that there is nothing at that path.
        if (node == nullptr)
            return nullptr;

        // GLib hands over the path of the call, not of the subtree: the
        // node's own name is what identifies it.
        const auto found = static_cast<AtSpiObjects*> (data)->nodes.nodeAt ((juce::String (accessiblePrefix) + "/" + node).toRawUTF8());

        if (! found.exists())
            return nullptr;

        const auto names = interfacesOf (found);
        // One slot more than there are names, left zero as the terminator. GLib frees the array
        // and drops a reference on each entry, so each is given its own; without that, the shared
        // description would lose references it still needs.
        auto** infos = g_new0 (GDBusInterfaceInfo*, (gsize) names.size() + 1);

        for (int i = 0; i < names.size(); ++i)
            infos[i] = g_dbus_interface_info_ref (interfaceNamed (names[i].toRawUTF8()));

        return infos;
    }

    // All nodes and interfaces share one table, and the callbacks tell them apart by path and
    // interface name. The user data passed on is this object, not a node, so nothing here can go
    // stale between dispatch and call.
    const GDBusInterfaceVTable* AtSpiObjects::dispatchNode (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, gpointer* outData, gpointer data)
    {
        // Static because GLib goes on using the table after this function has returned.
        static const GDBusInterfaceVTable table { onMethodCall, onGetProperty, onSetProperty, {} };
        *outData = data;
        return &table;
    }

    //==============================================================================
    void AtSpiObjects::onMethodCall (GDBusConnection*, const gchar*, const gchar* objectPath, const gchar* interfaceName, const gchar* methodName, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        // The object given to exportOn, handed through by dispatchNode.
        auto& self = *static_cast<AtSpiObjects*> (data);
        const auto node = self.nodes.nodeAt (objectPath);

        // A node that has gone since the reader learnt its path.
        if (! node.exists())
        {
            g_dbus_method_invocation_return_dbus_error (invocation, unknownObject, "That object no longer exists");
            return;
        }

        const auto interface = juce::String::fromUTF8 (interfaceName);
        const auto method = juce::String::fromUTF8 (methodName);
        GVariant* reply = nullptr;

        // Each branch checks what its function relies on: the root has no handler to dereference,
        // and textCall needs a text interface that exists. Whatever fits no branch leaves reply
        // null. Value has no branch because it consists of properties only.
        if (interface == accessibleInterface)
            reply = self.accessibleCall (node, method, parameters);
        else if (interface == applicationInterface && node.isRoot)
            reply = applicationCall (method);
        else if (interface == componentInterface && ! node.isRoot)
            reply = self.componentCall (*node.handler, method, parameters);
        else if (interface == actionInterface && ! node.isRoot)
            reply = self.actionCall (*node.handler, method, parameters);
        else if (interface == textInterface && ! node.isRoot && node.handler->getTextInterface() != nullptr)
            reply = textCall (*node.handler, *node.handler->getTextInterface(), method, parameters);

        // An invocation must be answered exactly once, and either call uses it up. The reply is
        // floating, so GLib takes it over and nothing is released here.
        if (reply == nullptr)
            g_dbus_method_invocation_return_dbus_error (invocation, invalidArgs, "Not offered here");
        else
            g_dbus_method_invocation_return_value (invocation, reply);

        self.loop->kick();
    }

    // Works for the root as well as for ordinary nodes, so it takes the Node and leaves the
    // difference to AtSpiNodes, stateOf and interfacesOf. A null result means the method is not
    // offered.
    GVariant* AtSpiObjects::accessibleCall (const Node& node, const juce::String& method, GVariant* parameters)
    {
        if (method == "GetChildren")
        {
            GVariantBuilder builder;
            g_variant_builder_init (&builder, G_VARIANT_TYPE ("a(so)"));

            for (auto* child : AtSpiNodes::childrenOf (node))
                g_variant_builder_add_value (&builder, nodes.referenceTo (child));

            // Passing the builder to g_variant_new finishes and clears it, so it needs no cleanup
            // afterwards. The same goes for the builders below.
            return g_variant_new ("(a(so))", &builder);
        }

        if (method == "GetChildAtIndex")
        {
            gint32 index = 0;
            g_variant_get (parameters, "(i)", &index);
            const auto children = AtSpiNodes::childrenOf (node);

            // An index outside the list gets the null reference as a regular reply, not an error.
            // The sign is tested first, because a negative index cast to size_t would become a
            // huge number.
            if (index < 0 || (size_t) index >= children.size())
                return g_variant_new ("(@(so))", AtSpiNodes::nullReference());

            return g_variant_new ("(@(so))", nodes.referenceTo (children[(size_t) index]));
        }

        if (method == "GetIndexInParent")
            return g_variant_new ("(i)", AtSpiNodes::indexInParent (node));

        // An empty set, typed explicitly since it has no element to take a type from: no relations
        // are reported for any node.
        if (method == "GetRelationSet")
            return g_variant_new ("(@a(ua(so)))", g_variant_new_array (G_VARIANT_TYPE ("(ua(so))"), nullptr, 0));

        // Looked up once for the role methods that follow. The localized name is the same string
        // as the plain one.
        const auto role = AtSpiNodes::roleOf (node);

        if (method == "GetRole")
            return g_variant_new ("(u)", role);

        if (method == "GetRoleName" || method == "GetLocalizedRoleName")
            return g_variant_new ("(s)", roleNameFor (role));

        if (method == "GetState")
            return stateOf (node);

        if (method == "GetAttributes")
        {
            GVariantBuilder builder;
            g_variant_builder_init (&builder, G_VARIANT_TYPE ("a{ss}"));
            g_variant_builder_add (&builder, "{ss}", "toolkit", "JUCE");
            return g_variant_new ("(a{ss})", &builder);
        }

        // A null handler stands for the application root in referenceTo; parentReference relies on
        // the same convention.
        if (method == "GetApplication")
            return g_variant_new ("(@(so))", nodes.referenceTo (nullptr));

        if (method == "GetInterfaces")
        {
            GVariantBuilder builder;
            g_variant_builder_init (&builder, G_VARIANT_TYPE ("as"));

            for (const auto& name : interfacesOf (node))
                g_variant_builder_add (&builder, "s", name.toRawUTF8());

            return g_variant_new ("(as)", &builder);
        }

        return nullptr;
    }

    // Called for nodes with a handler only. Positions are exchanged in physical pixels through
    // extentsOf and screenPointFor, while hit tests are made in JUCE's logical units.
    GVariant* AtSpiObjects::componentCall (juce::AccessibilityHandler& handler, const juce::String& method, GVariant* parameters)
    {
        if (method == "GetExtents")
        {
            guint32 coordType = 0;
            g_variant_get (parameters, "(u)", &coordType);
            const auto r = extentsOf (handler, coordType);
            // The double parentheses matter: the reply is one argument that is a struct of four
            // integers, unlike GetCharacterExtents, which returns four separate integers.
            return g_variant_new ("((iiii))", r.getX(), r.getY(), r.getWidth(), r.getHeight());
        }

        if (method == "GetPosition")
        {
            guint32 coordType = 0;
            g_variant_get (parameters, "(u)", &coordType);
            const auto r = extentsOf (handler, coordType);
            return g_variant_new ("(ii)", r.getX(), r.getY());
        }

        if (method == "GetSize")
        {
            // The size is the same in every coordinate system, so the screen's will do.
            const auto r = extentsOf (handler, 0);
            return g_variant_new ("(ii)", r.getWidth(), r.getHeight());
        }

        if (method == "Contains" || method == "GetAccessibleAtPoint")
        {
            gint32 x = 0, y = 0;
            guint32 coordType = 0;
            g_variant_get (parameters, "(iiu)", &x, &y, &coordType);
            const auto point = screenPointFor (handler, x, y, coordType);

            // Both sides are logical screen coordinates here. The right and bottom edges lie
            // outside: a component 10 wide at x = 100 contains 109 but not 110.
            if (method == "Contains")
                return g_variant_new ("(b)", handler.getComponent().getScreenBounds().contains (point));

            // getChildAt searches below this handler. A point over no accessible child yields the
            // null reference, not this node.
            auto* child = handler.getChildAt (point);
            return g_variant_new ("(@(so))", child != nullptr ? nodes.referenceTo (child) : AtSpiNodes::nullReference());
        }

        if (method == "GetLayer")
            return g_variant_new ("(u)", AtSpiNodes::isTopLevel (handler) ? 7u : 3u); // window, widget

        if (method == "GetMDIZOrder")
            return g_variant_new ("(n)", (gint16) 0);

        if (method == "GrabFocus")
        {
            // grabFocus returns nothing, so the TRUE that follows says that the request was passed
            // on, not that the focus has moved.
            handler.grabFocus();
            return g_variant_new ("(b)", TRUE);
        }

        if (method == "GetAlpha")
            return g_variant_new ("(d)", (double) handler.getComponent().getAlpha());

        return nullptr;
    }

    // Actions are addressed by their position in the list from actionsOf. The list is rebuilt for
    // each call, so an index stays good only as long as the handler offers the same actions.
    GVariant* AtSpiObjects::actionCall (juce::AccessibilityHandler& handler, const juce::String& method, GVariant* parameters)
    {
        const auto offered = atspi::actionsOf (handler.getActions());

        if (method == "GetActions")
        {
            GVariantBuilder builder;
            g_variant_builder_init (&builder, G_VARIANT_TYPE ("a(sss)"));

            // The three strings are name, description and key binding. The action's name fills the
            // first two, in line with the single methods below.
            for (auto type : offered)
                g_variant_builder_add (&builder, "(sss)", atspi::actionNameFor (type), atspi::actionNameFor (type), "");

            return g_variant_new ("(a(sss))", &builder);
        }

        // From here on each method the XML declares for this interface takes exactly one integer,
        // the index. GetActions takes none and has to be dealt with before this read.
        gint32 index = -1;
        g_variant_get (parameters, "(i)", &index);

        // Unlike GetChildAtIndex, a bad index ends in an error: null makes onMethodCall answer
        // with invalidArgs. With two actions, 0 and 1 pass and 2 does not.
        if (index < 0 || (size_t) index >= offered.size())
            return nullptr;

        const auto type = offered[(size_t) index];

        if (method == "GetName" || method == "GetLocalizedName" || method == "GetDescription")
            return g_variant_new ("(s)", atspi::actionNameFor (type));

        if (method == "GetKeyBinding")
            return g_variant_new ("(s)", "");

        if (method == "DoAction")
        {
            // Answered first, done from the message queue: a pick closes the
            // menu, and with it the handler the call came to.
            const auto path = nodes.pathFor (&handler);
            // Captures a weak reference and the path, never the handler, since either object may
            // be gone when the message runs; then the action is dropped without notice. The action
            // type is captured instead of the index, so a list that changes meanwhile cannot
            // redirect the request.
            juce::MessageManager::callAsync ([bridge = juce::WeakReference<AtSpiObjects> (this), path, type] {
                if (bridge != nullptr)
                    if (auto* target = bridge->nodes.nodeAt (path.toRawUTF8()).handler)
                        target->getActions().invoke (type);
            });
            // TRUE means the action has been queued, not that it has run.
            return g_variant_new ("(b)", TRUE);
        }

        return nullptr;
    }

    // GLib expects either a value or null with the error set, so every way out has to keep that
    // pairing. A branch that recognises nothing leaves value null, and the check at the end
    // supplies the error.
    GVariant* AtSpiObjects::onGetProperty (GDBusConnection*, const gchar*, const gchar* objectPath, const gchar* interfaceName, const gchar* propertyName, GError** error, gpointer data)
    {
        auto& self = *static_cast<AtSpiObjects*> (data);
        const auto node = self.nodes.nodeAt (objectPath);

        if (! node.exists())
        {
            g_set_error (error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "That object no longer exists");
            return nullptr;
        }

        const auto interface = juce::String::fromUTF8 (interfaceName);
        const auto name = juce::String::fromUTF8 (propertyName);
        GVariant* value = nullptr;

        if (interface == accessibleInterface)
        {
            // nameOf takes the node and so covers the root. The description and help come straight
            // from the handler, hence the test for the root in each.
            if (name == "Name")
                value = g_variant_new_string (self.nodes.nameOf (node).toRawUTF8());
            else if (name == "Description")
                value = g_variant_new_string (node.isRoot ? "" : node.handler->getDescription().toRawUTF8());
            else if (name == "HelpText")
                value = g_variant_new_string (node.isRoot ? "" : node.handler->getHelp().toRawUTF8());
            else if (name == "Parent")
                value = self.parentReference (node);
            else if (name == "ChildCount")
                value = g_variant_new_int32 ((gint32) AtSpiNodes::childrenOf (node).size());
            else if (name == "Locale" || name == "AccessibleId")
                value = g_variant_new_string ("");
        }
        else if (interface == applicationInterface && node.isRoot)
        {
            // getJUCEVersion gives text such as "JUCE v1.2.3"; taking what follows " v" leaves
            // "1.2.3". Id returns whatever was last stored through onSetProperty.
            if (name == "ToolkitName")
                value = g_variant_new_string ("JUCE");
            else if (name == "Version")
                value = g_variant_new_string (juce::SystemStats::getJUCEVersion().fromFirstOccurrenceOf (" v", false, false).toRawUTF8());
            else if (name == "AtspiVersion")
                value = g_variant_new_string ("2.1");
            else if (name == "Id")
                value = g_variant_new_int32 (self.applicationId);
        }
        else if (interface == actionInterface && ! node.isRoot)
        {
            // Counts the translated actions, so the valid indexes for actionCall run from 0 to
            // this number less one.
            if (name == "NActions")
                value = g_variant_new_int32 ((gint32) atspi::actionsOf (node.handler->getActions()).size());
        }
        else if (interface == valueInterface && ! node.isRoot)
        {
            // A handler without a value interface leaves value null and so ends in the error
            // below, as does one without a text interface in the next branch.
            if (auto* v = node.handler->getValueInterface())
            {
                const auto range = v->getRange();

                if (name == "CurrentValue")
                    value = g_variant_new_double (v->getCurrentValue());
                else if (name == "MinimumValue")
                    value = g_variant_new_double (range.getMinimumValue());
                else if (name == "MaximumValue")
                    value = g_variant_new_double (range.getMaximumValue());
                else if (name == "MinimumIncrement")
                    value = g_variant_new_double (range.getInterval());
                else if (name == "Text")
                    value = g_variant_new_string (v->getCurrentValueAsString().toRawUTF8());
            }
        }
        else if (interface == textInterface && ! node.isRoot)
        {
            if (auto* t = node.handler->getTextInterface())
            {
                if (name == "CharacterCount")
                    value = g_variant_new_int32 (t->getTotalNumCharacters());
                else if (name == "CaretOffset")
                    value = g_variant_new_int32 (t->getTextInsertionOffset());
            }
        }

        // Reached also when the property exists but not for this node, such as an Application
        // property asked of an ordinary node.
        if (value == nullptr)
            g_set_error (error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No such property here");

        return value;
    }

    // GLib expects TRUE, or FALSE with the error set. There is no early exit for a missing node:
    // each branch tests what it needs, and anything that passes neither is refused at the end.
    gboolean AtSpiObjects::onSetProperty (GDBusConnection*, const gchar*, const gchar* objectPath, const gchar* interfaceName, const gchar* propertyName, GVariant* value, GError** error, gpointer data)
    {
        auto& self = *static_cast<AtSpiObjects*> (data);
        const auto node = self.nodes.nodeAt (objectPath);
        const auto interface = juce::String::fromUTF8 (interfaceName);
        const auto name = juce::String::fromUTF8 (propertyName);

        // The registry numbers the application as it embeds it.
        if (node.isRoot && interface == applicationInterface && name == "Id")
        {
            // Kept only to be read back through onGetProperty.
            self.applicationId = g_variant_get_int32 (value);
            return TRUE;
        }

        // The handler is tested before its value interface is asked for, which rules out the root
        // and vanished nodes. A read-only value falls through to the error.
        if (node.handler != nullptr && interface == valueInterface && name == "CurrentValue")
            if (auto* v = node.handler->getValueInterface(); v != nullptr && ! v->isReadOnly())
            {
                v->setValue (g_variant_get_double (value));
                return TRUE;
            }

        g_set_error (error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "Not writable here");
        return FALSE;
    }

    // The root's parent lies outside this process and is known only through setParent; all other
    // parents come from the tree.
    GVariant* AtSpiObjects::parentReference (const Node& node)
    {
        if (node.isRoot)
            return desktopName.isNotEmpty() ? g_variant_new ("(so)", desktopName.toRawUTF8(), desktopPath.toRawUTF8())
                                            : AtSpiNodes::nullReference();

        const auto parent = AtSpiNodes::parentOf (node);
        // A node directly below the root gets the application's own reference, which referenceTo
        // produces for null.
        return nodes.referenceTo (parent.isRoot ? nullptr : parent.handler);
    }
} // namespace platform::atspi
