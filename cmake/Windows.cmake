# Windows parts of the build: libraries the framework's Debian package leaves out, and the
# version resource of each deliverable.

# Debian's framework package has its bundled copies removed; the static builds come from
# cmake/windows-deps.sh and zlib from Debian's MinGW package.
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(Corvane PUBLIC PNG::PNG JPEG::JPEG ZLIB::ZLIB)

# The framework would write the plug-in version (and nothing for the VST3) into the resource;
# the files carry their own version resource instead.
string(REPLACE "." ", " CORVANE_RC_FIXED "${PROJECT_VERSION}.0")

# corvane_add_version_resource(TARGET FILENAME [DLL] [ICON] [MANIFEST]): the version resource
# (company, product and description as in the plug-in's identity, the project version), with the
# application icon (the logo badge) and the application manifest (per-monitor DPI awareness, UTF-8
# as the process code page, the common controls of Windows) where asked. Release files carry no
# debug information or symbols.
function(corvane_add_version_resource target filename)
    cmake_parse_arguments(PARSE_ARGV 2 arg "DLL;ICON;MANIFEST" "" "")
    set(CORVANE_RC_FILENAME "${filename}")
    if(arg_DLL)
        set(CORVANE_RC_FILETYPE VFT_DLL)
    else()
        set(CORVANE_RC_FILETYPE VFT_APP)
    endif()
    set(CORVANE_RC_EXTRA "")
    if(arg_ICON)
        string(APPEND CORVANE_RC_EXTRA "1 ICON \"${PROJECT_SOURCE_DIR}/packaging/icons/Corvane.ico\"\n")
    endif()
    if(arg_MANIFEST)
        string(REGEX REPLACE "[^A-Za-z0-9]" "" CORVANE_RC_NAME "${target}")
        set(manifest ${CMAKE_BINARY_DIR}/generated/${target}.manifest)
        configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/Corvane.manifest.in ${manifest} @ONLY)
        string(APPEND CORVANE_RC_EXTRA "1 24 \"${manifest}\"\n")
    endif()
    set(rc_file ${CMAKE_BINARY_DIR}/generated/${target}-version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/Corvane.rc.in ${rc_file} @ONLY)

    get_target_property(sources ${target} SOURCES)
    if(sources)
        list(FILTER sources EXCLUDE REGEX "resources\\.rc$")
        set_property(TARGET ${target} PROPERTY SOURCES ${sources})
    endif()
    target_sources(${target} PRIVATE ${rc_file})
    target_link_options(${target} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
endfunction()

corvane_add_version_resource(Corvane_VST3 "Corvane.vst3" DLL)
corvane_add_version_resource(Corvane_Standalone "Corvane.exe" ICON MANIFEST)

# The Linux build the Windows tests compare with, and take the parameter table's names from.
set(CORVANE_LINUX_BUILD_DIR ${PROJECT_SOURCE_DIR}/build CACHE PATH "Linux build the Windows tests compare with")

# Tests and tools set environment variables for themselves with setenv and unsetenv.
target_compile_options(CorvaneShared INTERFACE
    "SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/windows/PosixEnvironment.h")
add_library(CorvanePosixEnvironment STATIC ${PROJECT_SOURCE_DIR}/cmake/windows/PosixEnvironment.cpp)
target_include_directories(CorvanePosixEnvironment PRIVATE $<TARGET_PROPERTY:Corvane,INCLUDE_DIRECTORIES>)
target_compile_definitions(CorvanePosixEnvironment PRIVATE $<TARGET_PROPERTY:Corvane,COMPILE_DEFINITIONS>)
target_link_libraries(CorvaneShared INTERFACE CorvanePosixEnvironment)

if(TARGET Corvane_CLAP)
    corvane_add_version_resource(Corvane_CLAP "Corvane.clap" DLL)
endif()
