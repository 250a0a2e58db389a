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
string(REPLACE "." ", " CORVANE_RC_FIXED "${CORVANE_RESOURCE_VERSION}.0")

# corvane_add_version_resource(TARGET FILENAME [DLL]): company, product and description as in
# the plug-in's identity, version CORVANE_RESOURCE_VERSION.
function(corvane_add_version_resource target filename)
    set(CORVANE_RC_FILENAME "${filename}")
    if(ARGN STREQUAL "DLL")
        set(CORVANE_RC_FILETYPE VFT_DLL)
    else()
        set(CORVANE_RC_FILETYPE VFT_APP)
    endif()
    set(rc_file ${CMAKE_BINARY_DIR}/generated/${target}-version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/Corvane.rc.in ${rc_file} @ONLY)

    get_target_property(sources ${target} SOURCES)
    if(sources)
        list(FILTER sources EXCLUDE REGEX "resources\\.rc$")
        set_property(TARGET ${target} PROPERTY SOURCES ${sources})
    endif()
    target_sources(${target} PRIVATE ${rc_file})
endfunction()

corvane_add_version_resource(Corvane_VST3 "Corvane.vst3" DLL)
corvane_add_version_resource(Corvane_Standalone "Corvane.exe")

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
