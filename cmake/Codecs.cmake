# The compressed audio formats of the framework. Debian's framework package has its bundled
# FLAC and Vorbis sources removed, so the system's libraries are linked instead; a build where
# they are missing reads and writes WAV and AIFF only. MP3 is read with libmpg123, by the
# renderer alone (tools/CMakeLists.txt): the framework's own MP3 decoder writes past its buffers
# on damaged streams, so it stays out of the build.
set(CORVANE_CODECS OFF)
if(WIN32)
    find_path(CORVANE_FLAC_INCLUDE FLAC/stream_decoder.h)
    find_path(CORVANE_VORBIS_INCLUDE vorbis/vorbisfile.h)
    find_library(CORVANE_FLAC_LIBRARY NAMES libFLAC.a FLAC)
    find_library(CORVANE_VORBISFILE_LIBRARY NAMES libvorbisfile.a vorbisfile)
    find_library(CORVANE_VORBISENC_LIBRARY NAMES libvorbisenc.a vorbisenc)
    find_library(CORVANE_VORBIS_LIBRARY NAMES libvorbis.a vorbis)
    find_library(CORVANE_OGG_LIBRARY NAMES libogg.a ogg)
    if(CORVANE_FLAC_INCLUDE AND CORVANE_VORBIS_INCLUDE AND CORVANE_FLAC_LIBRARY AND CORVANE_VORBISFILE_LIBRARY
       AND CORVANE_VORBISENC_LIBRARY AND CORVANE_VORBIS_LIBRARY AND CORVANE_OGG_LIBRARY)
        add_library(corvane_codecs INTERFACE)
        target_include_directories(corvane_codecs INTERFACE ${CORVANE_FLAC_INCLUDE} ${CORVANE_VORBIS_INCLUDE})
        target_compile_definitions(corvane_codecs INTERFACE FLAC__NO_DLL)
        target_link_libraries(corvane_codecs INTERFACE ${CORVANE_FLAC_LIBRARY} ${CORVANE_VORBISFILE_LIBRARY}
            ${CORVANE_VORBISENC_LIBRARY} ${CORVANE_VORBIS_LIBRARY} ${CORVANE_OGG_LIBRARY})
        set(CORVANE_CODECS ON)
    endif()
else()
    find_package(PkgConfig QUIET)
    if(PkgConfig_FOUND)
        pkg_check_modules(CORVANE_CODEC_LIBS QUIET IMPORTED_TARGET flac vorbisfile vorbisenc vorbis ogg)
        if(CORVANE_CODEC_LIBS_FOUND)
            add_library(corvane_codecs INTERFACE)
            target_link_libraries(corvane_codecs INTERFACE PkgConfig::CORVANE_CODEC_LIBS)
            set(CORVANE_CODECS ON)
        endif()
    endif()
endif()

if(CORVANE_CODECS)
    target_compile_definitions(Corvane PUBLIC JUCE_USE_FLAC=1 JUCE_INCLUDE_FLAC_CODE=0
        JUCE_USE_OGGVORBIS=1 JUCE_INCLUDE_OGGVORBIS_CODE=0)
    target_link_libraries(Corvane PUBLIC corvane_codecs)
else()
    message(STATUS "FLAC or Vorbis libraries not found: the renderer reads and writes WAV and AIFF only")
    target_compile_definitions(Corvane PUBLIC JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
endif()
