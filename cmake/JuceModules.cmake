# SPDX-License-Identifier: AGPL-3.0-or-later
# Builds the JUCE modules straight from their sources: each module's top-level
# unity files go into one static library that every target of ours shares.
# (The framework's own CMake helpers need a juceaide binary that does not run
# on every distribution, so the project does this part itself.)

if(NOT WIN32)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(JUCE_SYS REQUIRED IMPORTED_TARGET freetype2 fontconfig libpng libjpeg zlib alsa)
    find_package(Threads REQUIRED)
endif()

set(TESSARON_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_processors juce_audio_devices juce_audio_formats juce_audio_utils)

# Settings every translation unit that includes a JUCE header must agree on.
set(TESSARON_JUCE_DEFS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
    $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
foreach(m IN LISTS TESSARON_JUCE_MODULES)
    list(APPEND TESSARON_JUCE_DEFS JUCE_MODULE_AVAILABLE_${m}=1)
endforeach()
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/windows.cmake)
endif()

# The plug-in's identity, as the VST3 wrapper and the standalone app read it.
# The version is the project's (CMakeLists.txt), the one place it is set.
math(EXPR TESSARON_VERSION_CODE "(${PROJECT_VERSION_MAJOR} << 16) + (${PROJECT_VERSION_MINOR} << 8) + ${PROJECT_VERSION_PATCH}"
     OUTPUT_FORMAT HEXADECIMAL)
set(TESSARON_PLUGIN_DEFS
    JucePlugin_Build_VST=0 JucePlugin_Build_VST3=1 JucePlugin_Build_AU=0 JucePlugin_Build_AUv3=0
    JucePlugin_Build_AAX=0 JucePlugin_Build_Standalone=1 JucePlugin_Build_Unity=0 JucePlugin_Build_LV2=0
    JucePlugin_Enable_IAA=0 JucePlugin_Enable_ARA=0
    JucePlugin_Name="Tessaron"
    JucePlugin_Desc="Tessaron"
    JucePlugin_Manufacturer="Quillfield"
    JucePlugin_ManufacturerWebsite="https://quillfield.audio"
    JucePlugin_ManufacturerEmail=""
    JucePlugin_ManufacturerCode=0x516c4664
    JucePlugin_PluginCode=0x56787137
    JucePlugin_IsSynth=1
    JucePlugin_WantsMidiInput=1
    JucePlugin_ProducesMidiOutput=0
    JucePlugin_IsMidiEffect=0
    JucePlugin_EditorRequiresKeyboardFocus=0
    JucePlugin_Version=${PROJECT_VERSION}
    JucePlugin_VersionCode=${TESSARON_VERSION_CODE}
    JucePlugin_VersionString="${PROJECT_VERSION}"
    JucePlugin_VSTUniqueID=JucePlugin_PluginCode
    JucePlugin_VSTCategory=kPlugCategSynth
    JucePlugin_Vst3Category="Instrument|Drum"
    JucePlugin_AUMainType='aumu'
    JucePlugin_AUSubType=JucePlugin_PluginCode
    JucePlugin_AUExportPrefix=TessaronAU
    JucePlugin_AUExportPrefixQuoted="TessaronAU"
    JucePlugin_AUManufacturerCode=JucePlugin_ManufacturerCode
    JucePlugin_CFBundleIdentifier=audio.quillfield.tessaron
    JucePlugin_AAXIdentifier=audio.quillfield.tessaron
    JucePlugin_AAXManufacturerCode=JucePlugin_ManufacturerCode
    JucePlugin_AAXProductId=JucePlugin_PluginCode
    JucePlugin_AAXCategory=0
    JucePlugin_AAXDisableBypass=0
    JucePlugin_AAXDisableMultiMono=0
    JucePlugin_VSTNumMidiInputs=16
    JucePlugin_VSTNumMidiOutputs=16
    JucePlugin_ARAContentTypes=0
    JucePlugin_ARATransformationFlags=0
    JucePlugin_ARAFactoryID="audio.quillfield.tessaron.factory"
    JucePlugin_ARADocumentArchiveID="audio.quillfield.tessaron.archive"
    JucePlugin_ARACompatibleArchiveIDs=""
    JUCE_STANDALONE_FILTER_WINDOW_USE_KIOSK_MODE=0)

function(tessaron_add_juce_library name)
    cmake_parse_arguments(ARG "" "" "DEFINITIONS" ${ARGN})
    set(sources)
    foreach(m IN LISTS TESSARON_JUCE_MODULES)
        file(GLOB unity ${JUCE_MODULES_DIR}/${m}/${m}*.cpp ${JUCE_MODULES_DIR}/${m}/${m}*.c)
        # ARA and LV2 hosting support are not used.
        list(FILTER unity EXCLUDE REGEX "_ara\\.cpp$|_lv2_libs\\.cpp$")
        list(APPEND sources ${unity})
    endforeach()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} SYSTEM PUBLIC
        ${JUCE_MODULES_DIR}
        ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)
    target_compile_definitions(${name} PUBLIC ${TESSARON_JUCE_DEFS} ${ARG_DEFINITIONS})
    if(NOT WIN32)
        target_link_libraries(${name} PUBLIC PkgConfig::JUCE_SYS Threads::Threads ${CMAKE_DL_LIBS} rt)
    endif()
    # The framework's sources are not ours to warn about.
    target_compile_options(${name} PRIVATE -w)
    if(WIN32)
        tessaron_windows_juce_library(${name})
    endif()
endfunction()

# For the plug-in, its standalone app, the renderer and the plug-in tests.
tessaron_add_juce_library(tessaron_juce DEFINITIONS ${TESSARON_PLUGIN_DEFS} JUCE_PLUGINHOST_VST3=0)
# For the VST3 test host: the framework's VST3 hosting, no plug-in identity.
tessaron_add_juce_library(tessaron_juce_host DEFINITIONS JUCE_PLUGINHOST_VST3=1 JUCE_STANDALONE_APPLICATION=1)

# The VST3 moduleinfo writer needs only the SDK headers.
add_library(tessaron_juce_host_base INTERFACE)
target_include_directories(tessaron_juce_host_base INTERFACE ${JUCE_MODULES_DIR})
target_link_libraries(tessaron_juce_host_base INTERFACE ${CMAKE_DL_LIBS} $<$<NOT:$<BOOL:${WIN32}>>:Threads::Threads>)
if(WIN32)
    tessaron_windows_juce_library(tessaron_juce_host_base)
endif()
