# SPDX-License-Identifier: AGPL-3.0-or-later
# libFuzzer targets (make fuzz): built when the tree is configured with
# -DTESSARON_FUZZ=ON (clang, AddressSanitizer + UndefinedBehaviorSanitizer).
# Each target has a seed corpus (corpus/<name>, made by our own tools with
# tests/fuzz/make-corpus) and a dictionary of our tags (<name>.dict);
# regressions/<name> holds inputs that once found a fault.
if(NOT TESSARON_FUZZ)
    return()
endif()

set(_fuzz ${CMAKE_CURRENT_LIST_DIR})
add_library(tessaron_fuzz_support STATIC ${_fuzz}/FuzzSupport.cpp)
target_link_libraries(tessaron_fuzz_support PUBLIC tessaron_core)

function(tessaron_fuzz_target name)
    add_executable(${name} ${ARGN})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

tessaron_fuzz_target(fuzz_state ${_fuzz}/fuzz_state.cpp)
target_link_libraries(fuzz_state PRIVATE tessaron_fuzz_support)
tessaron_fuzz_target(fuzz_patterns ${_fuzz}/fuzz_patterns.cpp)
target_link_libraries(fuzz_patterns PRIVATE tessaron_fuzz_support)
tessaron_fuzz_target(fuzz_preset ${_fuzz}/fuzz_preset.cpp)
target_link_libraries(fuzz_preset PRIVATE tessaron_fuzz_support)
tessaron_fuzz_target(fuzz_midi ${_fuzz}/fuzz_midi.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tools/render/MidiInput.cpp)
target_include_directories(fuzz_midi PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tools/render)
target_link_libraries(fuzz_midi PRIVATE tessaron_core)
tessaron_fuzz_target(fuzz_bank ${_fuzz}/fuzz_bank.cpp)
target_include_directories(fuzz_bank PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tools/bankgen)
target_compile_options(fuzz_bank PRIVATE -Wno-unused-function)

add_custom_target(fuzz_targets DEPENDS fuzz_state fuzz_patterns fuzz_preset fuzz_midi fuzz_bank)

# The renderer's command line, parsed as tessaron-render parses its argv.
file(GLOB _render_sources ${CMAKE_CURRENT_SOURCE_DIR}/tools/render/*.cpp)
list(FILTER _render_sources EXCLUDE REGEX "/main\\.cpp$")
tessaron_fuzz_target(fuzz_render_options ${_fuzz}/fuzz_render_options.cpp ${_render_sources})
target_include_directories(fuzz_render_options PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tools/render)
target_compile_definitions(fuzz_render_options PRIVATE TESSARON_VERSION="${PROJECT_VERSION}")
target_link_libraries(fuzz_render_options PRIVATE tessaron_core)
add_dependencies(fuzz_targets fuzz_render_options)

# The LV2 module as hosts drive it, through lilv from a folder that holds only
# this build's bundle.
if(TARGET Tessaron_LV2 AND TARGET PkgConfig::LILV)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz/lv2-path)
    file(CREATE_LINK ${LV2_BUNDLE} ${CMAKE_BINARY_DIR}/fuzz/lv2-path/Tessaron.lv2 SYMBOLIC)
    tessaron_fuzz_target(fuzz_lv2 ${_fuzz}/fuzz_lv2.cpp)
    target_include_directories(fuzz_lv2 PRIVATE ${CMAKE_SOURCE_DIR}/tests/lv2)
    target_link_libraries(fuzz_lv2 PRIVATE PkgConfig::LILV ${CMAKE_DL_LIBS})
    target_compile_definitions(fuzz_lv2 PRIVATE TESSARON_LV2_URI="${TESSARON_LV2_URI}"
        TESSARON_LV2_PATH="${CMAKE_BINARY_DIR}/fuzz/lv2-path:/usr/lib/lv2")
    add_dependencies(fuzz_lv2 Tessaron_LV2)
    add_dependencies(fuzz_targets fuzz_lv2)
endif()
