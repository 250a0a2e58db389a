# Included by cmake/Fuzz.cmake once the whole tree has been read.
# One libFuzzer executable per input surface; `corvane-fuzzers` builds them all.
set(CORVANE_FUZZERS FuzzState FuzzPresetFile FuzzParameterText FuzzRenderArguments FuzzAudioInput)

foreach(harness IN LISTS CORVANE_FUZZERS)
    add_executable(${harness} ${CMAKE_CURRENT_LIST_DIR}/${harness}.cpp)
    target_include_directories(${harness} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_options(${harness} PRIVATE -fsanitize=fuzzer)
    if(harness STREQUAL "FuzzRenderArguments" OR harness STREQUAL "FuzzAudioInput")
        target_link_libraries(${harness} PRIVATE CorvaneRenderCore)
    else()
        target_link_libraries(${harness} PRIVATE CorvaneShared)
    endif()
endforeach()

add_custom_target(corvane-fuzzers DEPENDS ${CORVANE_FUZZERS})
