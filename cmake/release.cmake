# SPDX-License-Identifier: AGPL-3.0-or-later
# Releases: what `make dist`, `make test-dist` and `make docs` need from the
# build. Included last from the top-level CMakeLists.txt.
#
#   <build>/tessaron-version   the project version, read by scripts/dist
#   target icons               <build>/icons/hicolor/<n>x<n>/apps/tessaron.png
#   target docs                repaints docs/images from the real panel and puts
#                              the version into docs/manual.md
#   tessaron-hostplay          loads an installed bundle as a DAW does and plays a note

file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tessaron-version CONTENT "@PROJECT_VERSION@\n" @ONLY)

if(TARGET host_tests)
    target_compile_definitions(host_tests PRIVATE TESSARON_VERSION="${PROJECT_VERSION}")
endif()

set(TESSARON_DOCS_DIR ${CMAKE_CURRENT_SOURCE_DIR}/docs)

if(TARGET tessaron-artwork)
    add_custom_target(icons
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/icons
        COMMAND tessaron-artwork --icons ${CMAKE_BINARY_DIR}/icons/hicolor
        DEPENDS tessaron-artwork
        COMMENT "Painting the application icons"
        VERBATIM)
endif()

if(TARGET tessaron_core)
    add_executable(tessaron-manual-pictures ${CMAKE_CURRENT_SOURCE_DIR}/tools/manual/ManualPictures.cpp)
    target_link_libraries(tessaron-manual-pictures PRIVATE tessaron_core)
    target_compile_options(tessaron-manual-pictures PRIVATE ${TESSARON_WARNINGS})
    set_target_properties(tessaron-manual-pictures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    add_custom_target(docs
        COMMAND tessaron-manual-pictures ${TESSARON_DOCS_DIR}/images
        COMMAND ${CMAKE_COMMAND} -DMANUAL=${TESSARON_DOCS_DIR}/manual.md -DVERSION=${PROJECT_VERSION}
                -P ${CMAKE_CURRENT_SOURCE_DIR}/tools/manual/manual.cmake
        DEPENDS tessaron-manual-pictures
        COMMENT "Painting the manual's pictures into docs/images"
        VERBATIM)
endif()

if(TARGET tessaron_testhost_lib)
    add_executable(tessaron-hostplay ${CMAKE_CURRENT_SOURCE_DIR}/tests/dist/host_play.cpp)
    target_link_libraries(tessaron-hostplay PRIVATE tessaron_testhost_lib)
    set_target_properties(tessaron-hostplay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()

if(TESSARON_TESTS)
    # Every source file names its licence in its first line (tools/spdx-headers adds it).
    add_test(NAME spdx_headers COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tools/spdx-headers --check
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(spdx_headers PROPERTIES LABELS release)
    # `make run` installs under the names the packages use.
    if(NOT WIN32 AND TARGET Tessaron_Standalone AND TARGET tessaron-render)
        add_test(NAME make_run_names COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/dist/make_run.sh ${CMAKE_BINARY_DIR})
        set_tests_properties(make_run_names PROPERTIES LABELS release TIMEOUT 300)
    endif()
    # The renderer draws nothing and carries none of the pictures and faces.
    if(NOT WIN32 AND TARGET Tessaron_VST3 AND TARGET tessaron-render)
        add_test(NAME renderer_carries_no_art
                 COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/dist/renderer_carries_no_art.sh ${CMAKE_CURRENT_SOURCE_DIR}
                         $<TARGET_FILE:tessaron-render> $<TARGET_FILE:Tessaron_VST3>)
        set_tests_properties(renderer_carries_no_art PROPERTIES LABELS release TIMEOUT 300)
    endif()
    # The manual names this version and shows only pictures that `make docs` paints.
    if(TARGET tessaron-manual-pictures)
        add_test(NAME manual_pictures
                 COMMAND ${CMAKE_COMMAND} -DMANUAL=${TESSARON_DOCS_DIR}/manual.md -DVERSION=${PROJECT_VERSION}
                         -DPICTURES=$<TARGET_FILE:tessaron-manual-pictures> -DWORK=${CMAKE_BINARY_DIR}/manual-check
                         -DCHECK=ON -P ${CMAKE_CURRENT_SOURCE_DIR}/tools/manual/manual.cmake)
        set_tests_properties(manual_pictures PROPERTIES LABELS release TIMEOUT 300)
    endif()
endif()
