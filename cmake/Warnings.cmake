# Warnings for our own code: the framework's recommended set plus a few of our own. The
# framework's module sources compiled into Corvane take none of them: they are not ours to fix.
#
#   corvane_warnings                   interface target for tests and tools (CorvaneShared links it)
#   corvane_enable_warnings(SOURCES)   the same options on single sources of a target that also
#                                      compiles the framework's modules

# What the framework's set leaves out (for clang it has no -Wextra).
set(CORVANE_OWN_WARNING_FLAGS -Wextra -Wnon-virtual-dtor)

add_library(corvane_warnings INTERFACE)
target_compile_options(corvane_warnings INTERFACE ${CORVANE_OWN_WARNING_FLAGS})
target_link_libraries(corvane_warnings INTERFACE juce::juce_recommended_warning_flags)

function(corvane_enable_warnings)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS
        "$<TARGET_PROPERTY:juce::juce_recommended_warning_flags,INTERFACE_COMPILE_OPTIONS>"
        ${CORVANE_OWN_WARNING_FLAGS})
endfunction()
