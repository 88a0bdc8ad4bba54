# SPDX-License-Identifier: AGPL-3.0-or-later
# Tests of the LV2 bundle, as Linux hosts see it (included from cmake/lv2.cmake).
#   lv2_host_tests   lilv loads build/Tessaron.lv2 from LV2_PATH and plays it,
#                    next to the VST3 (through the test host) and the renderer
#   lv2_hostile_tests  the same host with what careless or hostile hosts send;
#                    without the framework, so the ThreadSanitizer tree builds
#                    it beside the module alone (label lv2_hostile)
#   lv2_validate     the bundle's Turtle against the LV2 schemas, and what
#                    lv2ls and lv2info list
pkg_check_modules(LILV IMPORTED_TARGET lilv-0)
find_package(X11)
if(NOT LILV_FOUND OR NOT X11_FOUND)
    message(STATUS "LV2 tests left out: lilv (liblilv-dev) or X11 missing; scripts/setup installs them")
    return()
endif()

# The LV2 schema bundles (core, atom, ...), for lilv and lv2_validate.
set(LV2_SPEC_DIR /usr/lib/lv2)

add_executable(lv2_host_tests ${CMAKE_CURRENT_LIST_DIR}/test_lv2_host.cpp ${CMAKE_CURRENT_LIST_DIR}/test_lv2_editor.cpp)
target_link_libraries(lv2_host_tests PRIVATE tessaron_testhost_lib PkgConfig::LILV X11::X11 ${CMAKE_DL_LIBS}
    GTest::gtest GTest::gtest_main)
target_compile_definitions(lv2_host_tests PRIVATE
    TESSARON_LV2_URI="${TESSARON_LV2_URI}"
    TESSARON_LV2_BUNDLE="${LV2_BUNDLE}"
    TESSARON_VST3_BUNDLE="${VST3_BUNDLE}"
    TESSARON_RENDER_EXE="$<TARGET_FILE:tessaron-render>")
add_dependencies(lv2_host_tests Tessaron_LV2 Tessaron_VST3 tessaron-render)
set(LV2_TEST_ENV "LV2_PATH=${CMAKE_BINARY_DIR}:${LV2_SPEC_DIR}")
gtest_discover_tests(lv2_host_tests DISCOVERY_TIMEOUT 120 TEST_FILTER "-*OnDesktop*"
    PROPERTIES LABELS lv2 ENVIRONMENT "${LV2_TEST_ENV}")
gtest_discover_tests(lv2_host_tests DISCOVERY_TIMEOUT 120 TEST_FILTER "*OnDesktop*"
    PROPERTIES LABELS display ENVIRONMENT "${LV2_TEST_ENV}")

add_executable(lv2_hostile_tests ${CMAKE_CURRENT_LIST_DIR}/test_lv2_hostile.cpp ${CMAKE_SOURCE_DIR}/tests/plugin/RealtimeGuard.cpp)
target_include_directories(lv2_hostile_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/plugin)
target_link_libraries(lv2_hostile_tests PRIVATE PkgConfig::LILV Threads::Threads ${CMAKE_DL_LIBS} GTest::gtest GTest::gtest_main)
target_compile_definitions(lv2_hostile_tests PRIVATE TESSARON_LV2_URI="${TESSARON_LV2_URI}")
add_dependencies(lv2_hostile_tests Tessaron_LV2)
gtest_discover_tests(lv2_hostile_tests DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS lv2_hostile ENVIRONMENT "${LV2_TEST_ENV}")

add_test(NAME lv2_validate COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/validate.sh ${LV2_BUNDLE} ${TESSARON_LV2_URI})
set_tests_properties(lv2_validate PROPERTIES LABELS lv2 ENVIRONMENT "${LV2_TEST_ENV}")

# make bench: the LV2 module beside the VST3 module doing the same work.
if(TESSARON_BENCH)
    add_executable(lv2_bench ${CMAKE_SOURCE_DIR}/bench/lv2/lv2_bench.cpp)
    target_link_libraries(lv2_bench PRIVATE tessaron_testhost_lib PkgConfig::LILV)
    target_compile_definitions(lv2_bench PRIVATE
        TESSARON_LV2_URI="${TESSARON_LV2_URI}"
        TESSARON_VST3_BUNDLE="${VST3_BUNDLE}"
        TESSARON_RENDER_EXE="$<TARGET_FILE:tessaron-render>")
    add_dependencies(lv2_bench Tessaron_LV2 Tessaron_VST3 tessaron-render)
    # make bench: the LV2 module beside other drum machines, through lilv alone.
    add_executable(peer_bench ${CMAKE_SOURCE_DIR}/bench/lv2/peer_bench.cpp)
    target_link_libraries(peer_bench PRIVATE PkgConfig::LILV)
    target_compile_definitions(peer_bench PRIVATE TESSARON_LV2_URI="${TESSARON_LV2_URI}")
    target_compile_options(peer_bench PRIVATE ${TESSARON_WARNINGS})
    add_dependencies(peer_bench Tessaron_LV2)
endif()
