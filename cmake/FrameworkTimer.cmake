# Linux only: the framework's juce::Timer run on the message loop
# (source/platform/timing/FrameworkTimer.cpp) instead of on the module's timer
# thread, which wakes the process at least ten times a second.
#
# The module's juce_events.cpp includes "timers/juce_Timer.cpp" from its own
# folder, where no include path can stand in front of it. So the module is
# compiled from a folder of links in the build tree: each of the module's files
# and folders linked as it is, but timers/juce_Timer.cpp linked to ours. Nothing
# of the framework is copied, its headers are the ones every other file sees,
# and the module's own juce_events.cpp is not compiled besides.

set (framework_events "${JUCE_MODULES_DIR}/juce_events")
set (linked_events "${CMAKE_BINARY_DIR}/framework/juce_events")
set (timer_stand_in "${PROJECT_SOURCE_DIR}/source/platform/timing/FrameworkTimer.cpp")

if (NOT EXISTS "${framework_events}/timers/juce_Timer.cpp" OR NOT EXISTS "${framework_events}/juce_events.cpp")
    message (FATAL_ERROR "the framework's juce_events has no timers/juce_Timer.cpp to stand in for: "
                         "see source/platform/timing/FrameworkTimer.cpp")
endif()

file (REMOVE_RECURSE "${linked_events}")
file (MAKE_DIRECTORY "${linked_events}/timers")

file (GLOB module_entries RELATIVE "${framework_events}" CONFIGURE_DEPENDS "${framework_events}/*")
foreach (entry IN LISTS module_entries)
    if (NOT entry STREQUAL "timers")
        file (CREATE_LINK "${framework_events}/${entry}" "${linked_events}/${entry}" SYMBOLIC)
    endif()
endforeach()

file (GLOB timer_entries RELATIVE "${framework_events}/timers" CONFIGURE_DEPENDS "${framework_events}/timers/*")
foreach (entry IN LISTS timer_entries)
    if (entry STREQUAL "juce_Timer.cpp")
        file (CREATE_LINK "${timer_stand_in}" "${linked_events}/timers/${entry}" SYMBOLIC)
    else()
        file (CREATE_LINK "${framework_events}/timers/${entry}" "${linked_events}/timers/${entry}" SYMBOLIC)
    endif()
endforeach()

target_sources (talvorin_juce PRIVATE "${linked_events}/juce_events.cpp")
set_source_files_properties ("${framework_events}/juce_events.cpp"
                             TARGET_DIRECTORY talvorin_juce
                             PROPERTIES HEADER_FILE_ONLY TRUE)
# The stand-in is compiled as part of the module's file: a change to it must
# rebuild the module.
set_source_files_properties ("${linked_events}/juce_events.cpp"
                             TARGET_DIRECTORY talvorin_juce
                             PROPERTIES OBJECT_DEPENDS "${timer_stand_in}")
