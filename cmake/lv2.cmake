# SPDX-License-Identifier: AGPL-3.0-or-later
# LV2 plug-in for Linux hosts: build/Tessaron.lv2/ with the module Tessaron.so
# and its Turtle description (manifest.ttl, dsp.ttl, ui.ttl), from the same
# sources and framework modules as the VST3 module. The Turtle is written at
# build time by the framework's LV2 manifest helper, which loads the built
# module and has it describe itself, so it cannot drift from the code.
if(WIN32 OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

# The plug-in's LV2 identity. Hosts store it in their sessions: never change it.
set(TESSARON_LV2_URI "https://quillfield.audio/plugins/tessaron")
set(LV2_BUNDLE ${CMAKE_BINARY_DIR}/Tessaron.lv2)

# The framework's LV2 client includes this header for its URI (the definition
# itself comes first, on the command line, before the framework's own checks).
set(TESSARON_LV2_GENERATED ${CMAKE_BINARY_DIR}/lv2-generated)
file(CONFIGURE OUTPUT ${TESSARON_LV2_GENERATED}/JuceLV2Defines.h
    CONTENT "#pragma once\n#ifndef JucePlugin_LV2URI\n #define JucePlugin_LV2URI \"${TESSARON_LV2_URI}\"\n#endif\n")

set(LV2_SDK ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/LV2_SDK)
add_library(Tessaron_LV2 MODULE ${SRC}/lv2/Lv2Client.cpp)
target_link_libraries(Tessaron_LV2 PRIVATE tessaron_core)
target_compile_definitions(Tessaron_LV2 PRIVATE JucePlugin_LV2URI="${TESSARON_LV2_URI}")
target_include_directories(Tessaron_LV2 SYSTEM PRIVATE ${TESSARON_LV2_GENERATED} ${LV2_SDK} ${LV2_SDK}/lv2)
set_target_properties(Tessaron_LV2 PROPERTIES
    OUTPUT_NAME Tessaron PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${LV2_BUNDLE})
target_link_options(Tessaron_LV2 PRIVATE
    -Wl,--no-undefined
    -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/lv2-exports.map)

# manifest.ttl, dsp.ttl and ui.ttl beside the module.
add_executable(tessaron_lv2_manifest ${JUCE_MODULES_DIR}/juce_audio_plugin_client/LV2/juce_LV2ManifestHelper.cpp)
target_link_libraries(tessaron_lv2_manifest PRIVATE ${CMAKE_DL_LIBS})
add_custom_command(TARGET Tessaron_LV2 POST_BUILD
    COMMAND tessaron_lv2_manifest $<TARGET_FILE:Tessaron_LV2>
    VERBATIM)
add_dependencies(Tessaron_LV2 tessaron_lv2_manifest)

if(TESSARON_TESTS)
    include(${CMAKE_SOURCE_DIR}/tests/lv2/lv2tests.cmake OPTIONAL)
endif()
