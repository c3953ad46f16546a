/*
 * Tells readers where a node is, what lies at a point, and lets them move the focus to it. Readers
 * count in physical pixels relative to the screen, a window or a parent, while the components
 * count in logical ones, so positions go out through extentsOf and points come in through
 * screenPointFor. The coordinate type arrives as a bare number and is checked before it is cast to
 * CoordType. Nothing is kept between calls: each answer is read from the live component.
 */
#include "platform/accessibility/AtSpiCoordinates.h"
#include "platform/accessibility/AtSpiInterface.h"

namespace platform::atspi
{
    namespace
    {
        constexpr const char* introspection = R"xml(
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
  </interface>)xml";

        bool isOfferedBy (const Node& node)
        {
            return ! node.isRoot;
        }

        Reply call (InterfaceContext& context, const Node& node, const juce::String& method, GVariant* parameters)
        {
            auto& handler = *node.handler;

            if (method == "GetExtents" || method == "GetPosition")
            {
                guint32 coordType = 0;
                g_variant_get (parameters, "(u)", &coordType);

                // The cast below relies on this check. A 3, for example, matches no branch of
                // extentsOf and would be answered as if screen coordinates had been asked for.
                if (! isCoordType (coordType))
                    return Reply::refused ("No such coordinate type");

                const auto r = extentsOf (handler, (CoordType) coordType);

                // GetExtents declares a single struct as its out argument, hence the doubled
                // parentheses; GetPosition declares two separate integers.
                if (method == "GetExtents")
                    return g_variant_new ("((iiii))", r.getX(), r.getY(), r.getWidth(), r.getHeight());

                return g_variant_new ("(ii)", r.getX(), r.getY());
            }

            if (method == "GetSize")
            {
                // Any coordinate type would do here, since extentsOf shifts only the position;
                // screen needs no lookup of a window or parent.
                const auto r = extentsOf (handler, CoordType::screen);
                return g_variant_new ("(ii)", r.getWidth(), r.getHeight());
            }

            if (method == "Contains" || method == "GetAccessibleAtPoint")
            {
                gint32 x = 0, y = 0;
                guint32 coordType = 0;
                g_variant_get (parameters, "(iiu)", &x, &y, &coordType);

                if (! isCoordType (coordType))
                    return Reply::refused ("No such coordinate type");

                const auto point = screenPointFor (handler, x, y, (CoordType) coordType);

                // The point is already in logical pixels, as are the component's screen bounds, so
                // the two can be compared directly.
                if (method == "Contains")
                    return g_variant_new ("(b)", handler.getComponent().getScreenBounds().contains (point));

                auto* child = AtSpiTree::childAt (node, point);
                // The reply must carry a reference even where no child lies at the point, so the
                // null reference stands for none. The @ in the format takes a ready-made GVariant.
                return g_variant_new ("(@(so))", child != nullptr ? context.nodes.referenceTo (child) : AtSpiNodes::nullReference());
            }

            // The enum is cast to the plain 32-bit number that the u format reads from the
            // variable arguments.
            if (method == "GetLayer")
                return g_variant_new ("(u)", (juce::uint32) (AtSpiTree::isTopLevel (handler) ? Layer::window : Layer::widget));

            if (method == "GetMDIZOrder")
                return g_variant_new ("(n)", (gint16) 0);

            // True only where the focus is then the node's (a window that
            // is not active, say, does not take it).
            if (method == "GrabFocus")
            {
                // The result is read back from the tree rather than assumed, because grabFocus
                // itself reports nothing.
                handler.grabFocus();
                return g_variant_new ("(b)", AtSpiTree::focusOwner() == &handler ? TRUE : FALSE);
            }

            if (method == "GetAlpha")
                return g_variant_new ("(d)", (double) handler.getComponent().getAlpha());

            return {};
        }

        GVariant* getProperty (InterfaceContext&, const Node&, const juce::String&)
        {
            return nullptr;
        }
    } // namespace

    const Interface componentInterface { interfaceName::component, introspection, isOfferedBy, call, getProperty, nullptr };
} // namespace platform::atspi
