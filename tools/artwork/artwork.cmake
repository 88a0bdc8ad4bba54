# SPDX-License-Identifier: AGPL-3.0-or-later
# The panel artwork generator. The pictures it paints are committed in
# resources/; the normal build only embeds those (tools/binarydata). Run
#   cmake --build <dir> --target artwork   to repaint resources/*.png
#   cmake --build <dir> --target preview   to write <dir>/preview/panel.png (control
#                                          positions outlined) and panel_mock.png
#                                          (a rough stand-in for the editor's drawing)

file(GLOB TESSARON_ARTWORK_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/*.h)
add_executable(tessaron-artwork ${TESSARON_ARTWORK_SOURCES})
target_include_directories(tessaron-artwork PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/source)
target_link_libraries(tessaron-artwork PRIVATE tessaron_juce)
target_compile_options(tessaron-artwork PRIVATE ${TESSARON_WARNINGS})
set_target_properties(tessaron-artwork PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

set(TESSARON_ARTWORK_OUT ${CMAKE_CURRENT_LIST_DIR}/../../resources)
get_filename_component(TESSARON_ARTWORK_OUT ${TESSARON_ARTWORK_OUT} ABSOLUTE)

add_custom_target(artwork
    COMMAND tessaron-artwork --out ${TESSARON_ARTWORK_OUT}
    DEPENDS tessaron-artwork
    COMMENT "Painting the panel artwork into resources/"
    VERBATIM)

add_custom_target(preview
    COMMAND tessaron-artwork --preview ${TESSARON_ARTWORK_OUT} ${CMAKE_BINARY_DIR}/preview/panel.png
    COMMAND tessaron-artwork --preview ${TESSARON_ARTWORK_OUT} ${CMAKE_BINARY_DIR}/preview/panel_mock.png --mock --no-outlines
    DEPENDS tessaron-artwork
    COMMENT "Writing preview/panel.png: the artwork with the editor's control positions"
    VERBATIM)

if(TESSARON_TESTS)
    # Two runs must write byte-identical pictures.
    add_test(NAME artwork_deterministic
        COMMAND ${CMAKE_COMMAND} -DGEN=$<TARGET_FILE:tessaron-artwork> -DWORK=${CMAKE_BINARY_DIR}/artwork-determinism
                -P ${CMAKE_CURRENT_LIST_DIR}/determinism.cmake)
    set_tests_properties(artwork_deterministic PROPERTIES LABELS artwork TIMEOUT 600)
endif()
