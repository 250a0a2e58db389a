# The standalone program's application, in place of the framework's default one.
target_sources(Corvane_Standalone PRIVATE ${PROJECT_SOURCE_DIR}/standalone/StandaloneApp.cpp)
target_compile_definitions(Corvane_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
corvane_enable_warnings(${PROJECT_SOURCE_DIR}/standalone/StandaloneApp.cpp)
