#pragma once

#include <juce_core/juce_core.h>

namespace platform::atspi
{
    //==============================================================================
    /** The names and numbers of AT-SPI that the bridge uses, with the values
        at-spi2-core 2.46 gives them (atspi-constants.h): a reader compares what
        it is sent against exactly these.
    */

    /** The D-Bus interfaces of the objects, the events and the registry. */
    namespace interfaceName
    {
        constexpr const char* accessible = "org.a11y.atspi.Accessible";
        constexpr const char* application = "org.a11y.atspi.Application";
        constexpr const char* component = "org.a11y.atspi.Component";
        constexpr const char* action = "org.a11y.atspi.Action";
        constexpr const char* value = "org.a11y.atspi.Value";
        constexpr const char* text = "org.a11y.atspi.Text";
        constexpr const char* cache = "org.a11y.atspi.Cache";
        constexpr const char* objectEvents = "org.a11y.atspi.Event.Object";
        constexpr const char* windowEvents = "org.a11y.atspi.Event.Window";
        constexpr const char* registry = "org.a11y.atspi.Registry";
        constexpr const char* socket = "org.a11y.atspi.Socket";
    } // namespace interfaceName

    /** The accessibility bus's launcher on the session bus, and its status. */
    namespace launcher
    {
        constexpr const char* busName = "org.a11y.Bus";
        constexpr const char* path = "/org/a11y/bus";
        constexpr const char* busInterface = "org.a11y.Bus";
        constexpr const char* statusInterface = "org.a11y.Status";
    } // namespace launcher

    /** The registry on the accessibility bus. */
    constexpr const char* registryName = "org.a11y.atspi.Registry";
    constexpr const char* registryPath = "/org/a11y/atspi/registry";

    /** Where the objects live on the bus. */
    constexpr const char* accessiblePrefix = "/org/a11y/atspi/accessible";
    constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
    constexpr const char* nullPath = "/org/a11y/atspi/null";
    constexpr const char* cachePath = "/org/a11y/atspi/cache";

    /** The D-Bus errors the objects answer with. */
    namespace errorName
    {
        constexpr const char* unknownObject = "org.freedesktop.DBus.Error.UnknownObject";
        constexpr const char* invalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
    } // namespace errorName

    //==============================================================================
    /** AtspiRole: the roles the bridge gives. */
    enum class Role : juce::uint32
    {
        columnHeader = 10,
        comboBox = 11,
        dialog = 16,
        frame = 23,
        image = 27,
        label = 29,
        list = 31,
        listItem = 32,
        menu = 33,
        menuBar = 34,
        menuItem = 35,
        panel = 39,
        popupMenu = 41,
        progressBar = 42,
        pushButton = 43,
        radioButton = 44,
        scrollBar = 48,
        slider = 51,
        table = 55,
        tableCell = 56,
        toggleButton = 62,
        toolTip = 64,
        tree = 65,
        unknown = 67,
        window = 69,
        application = 75,
        entry = 79,
        link = 88,
        tableRow = 90,
        treeItem = 91,
        staticText = 116
    };

    /** AtspiStateType: the states the bridge sets, as bit numbers of the two
        32-bit words of a state set.
    */
    enum State : int
    {
        active = 1,
        checked = 4,
        collapsed = 5,
        enabled = 8,
        expandable = 9,
        expanded = 10,
        focusable = 11,
        focused = 12,
        multiSelectable = 18,
        resizable = 21,
        selectable = 22,
        selected = 23,
        sensitive = 24,
        showing = 25,
        singleLine = 26,
        visible = 30,
        checkable = 41,
        readOnly = 43
    };

    /** AtspiComponentLayer: the layers the bridge answers GetLayer with. */
    enum class Layer : juce::uint32
    {
        widget = 3,
        window = 7
    };

    /** AtspiCoordType: what a coordinate a reader sends or asks for is
        relative to. No other value is one.
    */
    enum class CoordType : juce::uint32
    {
        screen = 0,
        window = 1,
        parent = 2
    };

    /** Whether a number a reader sent names one of the coordinate types. */
    constexpr bool isCoordType (juce::uint32 value) noexcept
    {
        return value <= (juce::uint32) CoordType::parent;
    }

    /** AtspiTextBoundaryType: the pieces of text a reader asks for. */
    enum class TextBoundary : juce::uint32
    {
        character = 0,
        wordStart = 1,
        wordEnd = 2,
        sentenceStart = 3,
        sentenceEnd = 4,
        lineStart = 5,
        lineEnd = 6
    };

    /** AtspiTextGranularity: the pieces GetStringAtOffset is asked for. */
    enum class TextGranularity : juce::uint32
    {
        character = 0,
        word = 1,
        sentence = 2,
        line = 3,
        paragraph = 4
    };
} // namespace platform::atspi
