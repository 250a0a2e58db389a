# What the VST3 bundle carries besides its module: Contents/Resources/moduleinfo.json, which hosts of
# SDK 3.7.5 and later read instead of loading the module to list its classes, and on Windows
# desktop.ini and Plugin.ico, which give the bundle folder its icon in Explorer.

# The framework's VST3 class IDs: fixed prefixes, then the manufacturer and plug-in codes.
string(HEX "Tarn" corvane_manufacturer_hex)
string(HEX "Crvn" corvane_plugin_hex)
string(TOUPPER "ABCDEF019182FAEB${corvane_manufacturer_hex}${corvane_plugin_hex}" CORVANE_VST3_COMPONENT_CID)
string(TOUPPER "ABCDEF011234ABCD${corvane_manufacturer_hex}${corvane_plugin_hex}" CORVANE_VST3_CONTROLLER_CID)
set(CORVANE_VST3_MODULEINFO ${CMAKE_BINARY_DIR}/generated/moduleinfo.json)
configure_file(${PROJECT_SOURCE_DIR}/cmake/moduleinfo.json.in ${CORVANE_VST3_MODULEINFO} @ONLY)

set(corvane_bundle_extras
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:Corvane_VST3>/../Resources
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CORVANE_VST3_MODULEINFO}
        $<TARGET_FILE_DIR:Corvane_VST3>/../Resources/moduleinfo.json)
if(WIN32)
    list(APPEND corvane_bundle_extras
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/packaging/windows/desktop.ini
            $<TARGET_FILE_DIR:Corvane_VST3>/../../desktop.ini
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/packaging/icons/Corvane.ico
            $<TARGET_FILE_DIR:Corvane_VST3>/../../Plugin.ico)
endif()
add_custom_command(TARGET Corvane_VST3 POST_BUILD ${corvane_bundle_extras} VERBATIM)
