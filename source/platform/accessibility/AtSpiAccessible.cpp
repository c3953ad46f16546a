/*
 * Answers the org.a11y.atspi.Accessible interface, through which a screen reader walks the tree
 * and asks what each object is. The table at the end joins the introspection text to the functions
 * that answer for it. Method calls go through call() and property reads through getProperty(),
 * both choosing by name. Answers are worked out from the live JUCE handlers at the time of asking,
 * and nothing is cached here. The root node stands for the application and has no handler to ask,
 * so code that reads node.handler tests isRoot first.
 */
#include "platform/accessibility/AtSpiInterface.h"
#include "platform/accessibility/AtSpiRoles.h"
#include "platform/accessibility/AtSpiRules.h"

namespace platform::atspi
{
    namespace
    {
        // As at-spi2-core 2.46 describes it, less what a read-only tree has no
        // use for.
        constexpr const char* introspection = R"xml(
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
  </interface>)xml";

        // Gives a bare array, which callers wrap with "(@au)". The two items are floating
        // references that the new array takes over, so nothing has to be released here.
        GVariant* wordsOf (std::array<juce::uint32, 2> words)
        {
            GVariant* items[] = { g_variant_new_uint32 (words[0]), g_variant_new_uint32 (words[1]) };
            return g_variant_new_array (G_VARIANT_TYPE_UINT32, items, 2);
        }

        // A document window dims its menu bar and title-bar buttons while it
        // is inactive (they are disabled for the look): readers are told they
        // are usable, as GTK tells of its own.
        bool dimmedWithItsWindow (const juce::Component& component)
        {
            auto* window = dynamic_cast<const juce::DocumentWindow*> (component.getTopLevelComponent());

            // In an active window a disabled part really is disabled, so the component's own state
            // stands.
            if (window == nullptr || window->isActiveWindow())
                return false;

            // A window may lack some of these, so null entries are skipped below.
            const juce::Component* parts[] = { window->getMenuBarComponent(), window->getCloseButton(), window->getMinimiseButton(), window->getMaximiseButton() };

            // A match is the part itself or anything inside it, such as an entry of the menu bar.
            // The answer is then the state of the part's parent: a close button dimmed in an
            // inactive but enabled window counts as usable, while one in a window that is itself
            // disabled does not.
            for (auto* part : parts)
                if (part != nullptr && (part == &component || part->isParentOf (&component)))
                    return part->getParentComponent() == nullptr || part->getParentComponent()->isEnabled();

            return false;
        }

        GVariant* stateOf (const Node& node)
        {
            // No handler to ask, so the application reports no states at all: both words are zero.
            if (node.isRoot)
                return g_variant_new ("(@au)", wordsOf ({ 0, 0 }));

            const auto& handler = *node.handler;
            const auto& component = handler.getComponent();
            StateInputs inputs;
            inputs.state = handler.getCurrentState();

            // A bar's entry opens a menu, and is selected and expanded while it is open.
            if (AtSpiTree::isBarEntry (handler))
            {
                // The with...() functions return a changed copy, so each result has to be assigned
                // back.
                inputs.state = inputs.state.withExpandable();

                // An existing popup is the only sign that the entry is open. Without one the entry
                // gets expandable and collapsed, but neither selectable nor selected from here.
                if (AtSpiTree::popupOf (handler) != nullptr)
                    inputs.state = inputs.state.withExpanded().withSelectable().withSelected();
                else
                    inputs.state = inputs.state.withCollapsed();
            }
            inputs.enabled = component.isEnabled() || dimmedWithItsWindow (component);
            // These two differ: isVisible() is the component's own flag, while isShowing() also
            // needs visible parents and a window that is not minimised. A button in a minimised
            // window is visible but not showing.
            inputs.showing = component.isShowing();
            inputs.visible = component.isVisible();
            // One focused object at a time: a popup's item, not the window
            // beside it; the window while nothing in any has the focus.
            inputs.focused = AtSpiTree::focusOwner() == &handler;

            // Other objects keep the defaults of StateInputs for active and resizable.
            if (AtSpiTree::isTopLevel (handler))
            {
                inputs.active = AtSpiTree::isWindowActive (handler);

                if (auto* window = dynamic_cast<const juce::ResizableWindow*> (&component))
                    inputs.resizable = window->isResizable();
            }

            // Text is asked first, so a handler that offers both text and a value takes its
            // read-only state from the text.
            if (auto* text = handler.getTextInterface())
            {
                inputs.readOnly = text->isReadOnly();
                // Single-line as long as the text holds no line break: the
                // handler's text decides, not the face's shape.
                inputs.singleLine = ! text->getAllText().containsChar ('\n');
            }
            else if (auto* value = handler.getValueInterface())
            {
                inputs.readOnly = value->isReadOnly();
            }

            return g_variant_new ("(@au)", wordsOf (stateWordsFor (inputs)));
        }

        // Returns the bare (so) value that a property read needs. The root's parent is the
        // desktop's object, or the null reference as long as no desktop name is known. For other
        // nodes, a parent that is the root is passed to referenceTo() as a null handler, which
        // stands for the application.
        GVariant* parentReference (InterfaceContext& context, const Node& node)
        {
            if (node.isRoot)
                return context.desktopName.isNotEmpty() ? g_variant_new ("(so)", context.desktopName.toRawUTF8(), context.desktopPath.toRawUTF8())
                                                        : AtSpiNodes::nullReference();

            const auto parent = AtSpiTree::parentOf (node);
            return context.nodes.referenceTo (parent.isRoot ? nullptr : parent.handler);
        }

        // The "s" format copies each string, so the list need not outlive the call.
        // g_variant_new() uses up the builder, so it needs no clearing.
        GVariant* stringsOf (const juce::StringArray& strings)
        {
            GVariantBuilder builder;
            g_variant_builder_init (&builder, G_VARIANT_TYPE ("as"));

            for (const auto& s : strings)
                g_variant_builder_add (&builder, "s", s.toRawUTF8());

            return g_variant_new ("(as)", &builder);
        }

        //==============================================================================
        bool isOfferedBy (const Node&)
        {
            // Every node has this interface, the root included.
            return true;
        }

        // Method replies must be tuples, hence the brackets in every format string here;
        // getProperty() returns bare values instead. An empty Reply means that the method name is
        // not known.
        Reply call (InterfaceContext& context, const Node& node, const juce::String& method, GVariant* parameters)
        {
            auto& nodes = context.nodes;

            if (method == "GetChildren")
            {
                GVariantBuilder builder;
                // The full array type is given at the start, so a node without children still
                // yields a valid empty array.
                g_variant_builder_init (&builder, G_VARIANT_TYPE ("a(so)"));

                for (auto* child : AtSpiTree::childrenOf (node))
                    g_variant_builder_add_value (&builder, nodes.referenceTo (child));

                return g_variant_new ("(a(so))", &builder);
            }

            if (method == "GetChildAtIndex")
            {
                gint32 index = 0;
                g_variant_get (parameters, "(i)", &index);
                const auto children = AtSpiTree::childrenOf (node);

                // An index out of range is answered with the null reference, not an error: with
                // three children, both -1 and 3 end up here. The list is fetched anew on each
                // call, so an index may mean another child once the tree has changed.
                if (index < 0 || (size_t) index >= children.size())
                    return g_variant_new ("(@(so))", AtSpiNodes::nullReference());

                return g_variant_new ("(@(so))", nodes.referenceTo (children[(size_t) index]));
            }

            if (method == "GetIndexInParent")
                return g_variant_new ("(i)", AtSpiTree::indexInParent (node));

            // No relations are reported. The element type is spelled out because an empty array
            // has no items to take it from.
            if (method == "GetRelationSet")
                return g_variant_new ("(@a(ua(so)))", g_variant_new_array (G_VARIANT_TYPE ("(ua(so))"), nullptr, 0));

            const auto role = AtSpiTree::roleOf (node);

            if (method == "GetRole")
                return g_variant_new ("(u)", (juce::uint32) role);

            // The role name is not translated, so both methods give the same text. It passes
            // through variable arguments, so roleNameFor() must return a plain C string and not a
            // juce::String.
            if (method == "GetRoleName" || method == "GetLocalizedRoleName")
                return g_variant_new ("(s)", roleNameFor (role));

            if (method == "GetState")
                return stateOf (node);

            // The same single pair for every node, whatever its component.
            if (method == "GetAttributes")
            {
                GVariantBuilder builder;
                g_variant_builder_init (&builder, G_VARIANT_TYPE ("a{ss}"));
                g_variant_builder_add (&builder, "{ss}", "toolkit", "JUCE");
                return g_variant_new ("(a{ss})", &builder);
            }

            // A null handler asks for the application's own reference.
            if (method == "GetApplication")
                return g_variant_new ("(@(so))", nodes.referenceTo (nullptr));

            if (method == "GetInterfaces")
                return stringsOf (interfacesOf (node));

            return {};
        }

        GVariant* getProperty (InterfaceContext& context, const Node& node, const juce::String& name)
        {
            if (name == "Name")
                return g_variant_new_string (context.nodes.nameOf (node).toRawUTF8());

            // The temporary juce::String lives until the end of the whole expression, and
            // g_variant_new_string() has copied the text by then.
            if (name == "Description")
                return g_variant_new_string (node.isRoot ? "" : node.handler->getDescription().toRawUTF8());

            if (name == "HelpText")
                return g_variant_new_string (node.isRoot ? "" : node.handler->getHelp().toRawUTF8());

            if (name == "Parent")
                return parentReference (context, node);

            // Counted from the same list that GetChildren and GetChildAtIndex use, so the valid
            // indexes run from 0 to this count less one while the tree stays unchanged.
            if (name == "ChildCount")
                return g_variant_new_int32 ((gint32) AtSpiTree::childrenOf (node).size());

            // The introspection declares both, so they get an empty string instead of falling
            // through to the null below, which marks an unknown name.
            if (name == "Locale" || name == "AccessibleId")
                return g_variant_new_string ("");

            return nullptr;
        }
    } // namespace

    // Names are matched as strings at run time, so the compiler does not notice a method or
    // property added to the introspection without a branch in call() or getProperty().
    const Interface accessibleInterface { interfaceName::accessible, introspection, isOfferedBy, call, getProperty, nullptr };
} // namespace platform::atspi
