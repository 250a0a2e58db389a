# CORVANE_SANITIZE=address (address + undefined behaviour) or thread.
#
# Sanitizer builds are for the test suites, so they compile for speed of building: -O1 with line
# tables (-g1) is all a report's stack needs, and builds in half the time of -O2 -g.
set(CORVANE_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
if(CORVANE_SANITIZE STREQUAL "address")
    add_compile_options(-O1 -g1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    # The framework's module sources keep the address checks (a buffer we hand the framework
    # is overrun there) but not the undefined-behaviour checks, which would only report the
    # framework's own code and cost more to compile than everything else together.
    get_target_property(corvane_framework_path juce::juce_core INTERFACE_JUCE_MODULE_PATH)
    file(GLOB corvane_framework_units ${corvane_framework_path}/*/*.cpp)
    set_property(SOURCE ${corvane_framework_units} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=undefined)
elseif(CORVANE_SANITIZE STREQUAL "thread")
    add_compile_options(-O1 -g1 -fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
