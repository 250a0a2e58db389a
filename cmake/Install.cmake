# Install rules (`make install`, `make install-user`, `make deb`): the plug-in bundles where
# hosts look, the two programs, man pages, the desktop entry, icons and AppStream metainfo.
# Included last, after every target exists. Relative folders are under CMAKE_INSTALL_PREFIX;
# one user's install gives absolute ones (~/.vst3, ~/.lv2, ~/.clap).
set(CORVANE_VST3_DIR "lib/vst3" CACHE STRING "Where the VST3 bundle goes")
set(CORVANE_LV2_DIR "lib/lv2" CACHE STRING "Where the LV2 bundle goes")
set(CORVANE_CLAP_DIR "lib/clap" CACHE STRING "Where the CLAP plug-in goes")

set(corvane_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(corvane_artefacts ${CMAKE_BINARY_DIR}/Corvane_artefacts/$<CONFIG>)

# Every folder the rules below write into; the folders of these that do not exist yet when the
# install starts are noted, so that an uninstall removes what the install made and nothing else.
set(corvane_install_dirs
    ${CORVANE_VST3_DIR}/Corvane.vst3/Contents/x86_64-linux
    ${CORVANE_VST3_DIR}/Corvane.vst3/Contents/Resources
    ${CORVANE_LV2_DIR}/Corvane.lv2
    bin
    share/man/man1
    share/applications
    share/metainfo
    share/doc/corvane)
foreach(size 48x48 128x128 256x256 scalable)
    list(APPEND corvane_install_dirs share/icons/hicolor/${size}/apps)
endforeach()
if(TARGET Corvane_CLAP)
    list(APPEND corvane_install_dirs ${CORVANE_CLAP_DIR})
endif()
# Named after the component as the manifest is (the tests install one component on its own).
set(CORVANE_CREATED_DIRS_FILE "${CMAKE_BINARY_DIR}/install_dirs\${CORVANE_COMPONENT_SUFFIX}.txt")
install(CODE "
    set(CORVANE_COMPONENT_SUFFIX \"\")
    if(CMAKE_INSTALL_COMPONENT)
        set(CORVANE_COMPONENT_SUFFIX \"_\${CMAKE_INSTALL_COMPONENT}\")
    endif()
    set(created \"\")
    foreach(dir ${corvane_install_dirs})
        if(NOT IS_ABSOLUTE \"\${dir}\")
            set(dir \"\${CMAKE_INSTALL_PREFIX}/\${dir}\")
        endif()
        set(dir \"\$ENV{DESTDIR}\${dir}\")
        while(NOT EXISTS \"\${dir}\")
            list(APPEND created \"\${dir}\")
            get_filename_component(dir \"\${dir}\" DIRECTORY)
        endwhile()
    endforeach()
    # A second install over the first keeps the first one's list.
    if(EXISTS \"${CORVANE_CREATED_DIRS_FILE}\")
        file(STRINGS \"${CORVANE_CREATED_DIRS_FILE}\" before)
        list(APPEND created \${before})
    endif()
    list(REMOVE_DUPLICATES created)
    string(REPLACE \";\" \"\\n\" created \"\${created}\")
    file(WRITE \"${CORVANE_CREATED_DIRS_FILE}\" \"\${created}\\n\")
")

install(TARGETS Corvane_VST3 LIBRARY DESTINATION ${CORVANE_VST3_DIR}/Corvane.vst3/Contents/x86_64-linux)
install(FILES ${CORVANE_VST3_MODULEINFO} DESTINATION ${CORVANE_VST3_DIR}/Corvane.vst3/Contents/Resources)
install(DIRECTORY ${corvane_artefacts}/LV2/Corvane.lv2 DESTINATION ${CORVANE_LV2_DIR} USE_SOURCE_PERMISSIONS)
if(TARGET Corvane_CLAP)
    install(FILES $<TARGET_FILE:Corvane_CLAP> DESTINATION ${CORVANE_CLAP_DIR})
endif()
install(PROGRAMS $<TARGET_FILE:Corvane_Standalone> DESTINATION bin RENAME corvane)
install(TARGETS corvane-render RUNTIME DESTINATION bin)

# The man pages carry the version and the date of the source.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    string(TIMESTAMP CORVANE_DATE "%Y-%m-%d" UTC)
else()
    file(TIMESTAMP ${PROJECT_SOURCE_DIR}/VERSION CORVANE_DATE "%Y-%m-%d" UTC)
endif()
foreach(page corvane.1 corvane-render.1)
    configure_file(${corvane_packaging}/linux/${page}.in ${CMAKE_BINARY_DIR}/packaging/${page} @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/${page} DESTINATION share/man/man1)
endforeach()
configure_file(${corvane_packaging}/linux/com.tarn.corvane.metainfo.xml.in
    ${CMAKE_BINARY_DIR}/packaging/com.tarn.corvane.metainfo.xml @ONLY)
install(FILES ${corvane_packaging}/linux/com.tarn.corvane.desktop DESTINATION share/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/com.tarn.corvane.metainfo.xml DESTINATION share/metainfo)
foreach(size 48 128 256)
    install(FILES ${corvane_packaging}/icons/corvane-${size}.png
        DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME corvane.png)
endforeach()
install(FILES ${corvane_packaging}/icons/corvane.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${corvane_packaging}/debian/copyright DESTINATION share/doc/corvane)

# `make uninstall`: removes the files of the last install, then the folders it made, once empty.
add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
        -DCREATED=${CMAKE_BINARY_DIR}/install_dirs.txt -P ${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake
    VERBATIM)

# Everything the rules above install, for builds that need no tests (`make deb`).
set(corvane_deliverables Corvane_VST3 Corvane_LV2 corvane-lv2-description Corvane_Standalone corvane-render)
if(TARGET Corvane_CLAP)
    list(APPEND corvane_deliverables Corvane_CLAP)
endif()
add_custom_target(corvane-deliverables DEPENDS ${corvane_deliverables})
