/*
 * Answers the org.a11y.atspi.Text calls and property reads for nodes whose handler has a text
 * interface. The functions are tied together by the textInterface table at the end, beside the XML
 * that describes them. A call reads the whole text, finds its method by name, unpacks the
 * parameters and builds a reply tuple; pieces of text come from pieceAt, and positions are
 * converted between the screen and the coordinates the client asked for. Nothing is kept between
 * calls.
 */
#include "platform/accessibility/AtSpiCoordinates.h"
#include "platform/accessibility/AtSpiInterface.h"
#include "platform/accessibility/AtSpiRules.h"

namespace platform::atspi
{
    namespace
    {
        // The signatures here and the format strings in call must change together: the "i" and "u"
        // going into GetStringAtOffset are what g_variant_get reads there as "(iu)".
        constexpr const char* introspection = R"xml(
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
  </interface>)xml";

        // The root is tested first because it has no handler to ask. call and getProperty use the
        // handler and its text interface without a test, so they need a node that passes here.
        bool isOfferedBy (const Node& node)
        {
            return ! node.isRoot && node.handler->getTextInterface() != nullptr;
        }

        // The substring is a temporary that lives until the statement ends, which is long enough
        // because g_variant_new copies the string.
        GVariant* pieceReply (const juce::String& all, std::pair<int, int> piece)
        {
            return g_variant_new ("(sii)", all.substring (piece.first, piece.second).toRawUTF8(), piece.first, piece.second);
        }

        Reply call (InterfaceContext&, const Node& node, const juce::String& method, GVariant* parameters)
        {
            const auto& handler = *node.handler;
            const auto& text = *handler.getTextInterface();

            // Read once per call: the face's text is the time of the reading.
            const auto all = text.getAllText();
            const auto length = all.length();

            if (method == "GetText")
            {
                gint32 start = 0, end = 0;
                g_variant_get (parameters, "(ii)", &start, &end);

                // A negative end means the end of the text: with 5 characters, (2, -1) gives 2 to
                // 5. The end is settled before start is limited to it, so (4, 2) gives an empty
                // string and not a reversed range.
                if (end < 0 || end > length)
                    end = length;

                start = juce::jlimit (0, end, start);
                return g_variant_new ("(s)", all.substring (start, end).toRawUTF8());
            }

            if (method == "GetCharacterAtOffset")
            {
                gint32 offset = 0;
                g_variant_get (parameters, "(i)", &offset);
                // An offset outside the text is answered with 0, not refused.
                return g_variant_new ("(i)", offset >= 0 && offset < length ? (gint32) all[offset] : 0);
            }

            if (method == "GetStringAtOffset" || method == "GetTextAtOffset")
            {
                gint32 offset = 0;
                guint32 kind = 0;
                g_variant_get (parameters, "(iu)", &offset, &kind);

                // Both methods send the same "(iu)", but the second number is a granularity here
                // and a boundary below. The numbers are cast unchecked, and pieceAt has an answer
                // for unknown ones: one character for a granularity, the whole text for a
                // boundary, if offset is inside the text.
                if (method == "GetStringAtOffset")
                    return pieceReply (all, pieceAt (all, offset, (TextGranularity) kind));

                return pieceReply (all, pieceAt (all, offset, (TextBoundary) kind));
            }

            if (method == "GetNSelections")
                return g_variant_new ("(i)", text.getSelection().isEmpty() ? 0 : 1);

            if (method == "GetSelection")
            {
                const auto selection = text.getSelection();
                return g_variant_new ("(ii)", selection.getStart(), selection.getEnd());
            }

            // An empty array has no child to take its type from, so the type is given. A new one
            // is made for each reply, because the tuple built with "@" takes over the floating
            // reference.
            const auto noAttributes = [] { return g_variant_new_array (G_VARIANT_TYPE ("{ss}"), nullptr, 0); };

            // With no attributes that could change along the way, the whole text is one run.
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
                    g_variant_get (parameters, "(iu)", &start, &coordType);
                else
                    g_variant_get (parameters, "(iiu)", &start, &end, &coordType);

                // The number must be known to be a coordinate type before it is cast to one below.
                if (! isCoordType (coordType))
                    return Reply::refused ("No such coordinate type");

                // A character's range is taken in 64 bits: the last offset
                // there is has a next one.
                const auto range = method == "GetCharacterExtents" ? textRangeWithin (start, (juce::int64) start + 1, length)
                                                                   : textRangeWithin (start, end, length);
                // A range over several lines gives several rectangles; the reply has room for one,
                // the smallest that holds them all.
                auto bounds = text.getTextBounds (range).getBounds();
                // How far the handler's origin moves from screen coordinates to the requested
                // ones. With the origin at (300, 200) on the screen and (20, 50) in the requested
                // type, this is (-280, -150), and a character at (310, 205) is reported at (30,
                // 55). For screen coordinates it is zero.
                const auto offset = extentsOf (handler, (CoordType) coordType).getPosition() - extentsOf (handler, CoordType::screen).getPosition();
                // Added after the conversion to physical pixels, so the offset itself is not
                // scaled.
                bounds = juce::Desktop::getInstance().getDisplays().logicalToPhysical (bounds) + offset;
                return g_variant_new ("(iiii)", bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight());
            }

            if (method == "GetOffsetAtPoint")
            {
                gint32 x = 0, y = 0;
                guint32 coordType = 0;
                g_variant_get (parameters, "(iiu)", &x, &y, &coordType);

                if (! isCoordType (coordType))
                    return Reply::refused ("No such coordinate type");

                // The client's point is first turned into a screen point according to its
                // coordinate type.
                return g_variant_new ("(i)", text.getOffsetAtPoint (screenPointFor (handler, x, y, (CoordType) coordType)));
            }

            return {};
        }

        // Values go back bare, not in a tuple as the method replies do. A name other than the two
        // in the XML gives nullptr.
        GVariant* getProperty (InterfaceContext&, const Node& node, const juce::String& name)
        {
            const auto& t = *node.handler->getTextInterface();

            if (name == "CharacterCount")
                return g_variant_new_int32 (t.getTotalNumCharacters());

            if (name == "CaretOffset")
                return g_variant_new_int32 (t.getTextInsertionOffset());

            return nullptr;
        }
    } // namespace

    const Interface textInterface { interfaceName::text, introspection, isOfferedBy, call, getProperty, nullptr };
} // namespace platform::atspi
