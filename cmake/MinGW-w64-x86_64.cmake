# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads).
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW-w64-x86_64.cmake
# CORVANE_WINDOWS_DEPS names the prefix that holds the static libpng and libjpeg
# (cmake/windows-deps.sh builds them); it defaults to deps/ inside the build tree.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_corvane_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_corvane_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_corvane_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_corvane_triple}-windres)
set(CMAKE_AR ${_corvane_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_corvane_triple}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT CORVANE_WINDOWS_DEPS)
    set(CORVANE_WINDOWS_DEPS ${CMAKE_BINARY_DIR}/deps)
endif()
set(CORVANE_WINDOWS_DEPS ${CORVANE_WINDOWS_DEPS} CACHE PATH "Prefix of the static Windows libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVANE_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${_corvane_triple} ${CORVANE_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The framework's CMake support is found on the build machine, outside the find roots.
if(NOT JUCE_DIR AND EXISTS /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5)
    set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "")
endif()

# The import library would make zlib a DLL dependency, and the framework's own
# inflate code would then be defined twice.
set(ZLIB_USE_STATIC_LIBS ON)

# Nothing from MinGW's runtime DLLs (libstdc++, libgcc, winpthread) at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# -O0 builds of the framework's modules produce objects too large to link in sensible time.
set(CMAKE_C_FLAGS_DEBUG_INIT "-Og -g")
set(CMAKE_CXX_FLAGS_DEBUG_INIT "-Og -g")

find_program(CORVANE_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT CORVANE_WINE)
    find_program(CORVANE_WINE NAMES wine)
endif()
if(CORVANE_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CORVANE_WINE})
endif()
