# libFuzzer harnesses, built with clang: configure with CC=clang CXX=clang++ -DCORVANE_FUZZ=ON.
# Everything is instrumented for coverage and checked by AddressSanitizer and
# UndefinedBehaviorSanitizer; only the harnesses link the fuzzer's main.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "CORVANE_FUZZ needs clang (CC=clang CXX=clang++)")
endif()

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

# The harnesses link the shared library and the renderer core, which exist only once the
# whole tree has been read.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${CMAKE_SOURCE_DIR}/tests/fuzz/Harnesses.cmake)
