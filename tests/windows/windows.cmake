# SPDX-License-Identifier: AGPL-3.0-or-later
# The Windows x64 build's checks against the Linux build of the same sources.
#   tessaron-hostreport   (every platform) what a VST3 host sees of a bundle,
#                         and a render through the host; see host_report.cpp
#   windows_parity_tests  (Linux only) runs the Windows programs of a cross
#                         build (build-win, or $TESSARON_WIN_BUILD) under Wine
#                         next to the Linux ones and compares; skips when
#                         there is no Windows build or no Wine
add_executable(tessaron-hostreport ${CMAKE_CURRENT_LIST_DIR}/host_report.cpp)
target_link_libraries(tessaron-hostreport PRIVATE tessaron_testhost_lib)
set_target_properties(tessaron-hostreport PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

if(NOT WIN32)
    add_executable(windows_parity_tests ${CMAKE_CURRENT_LIST_DIR}/test_windows_parity.cpp)
    target_link_libraries(windows_parity_tests PRIVATE tessaron_juce_host GTest::gtest GTest::gtest_main)
    target_compile_definitions(windows_parity_tests PRIVATE
        TESSARON_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        TESSARON_LINUX_RENDER="$<TARGET_FILE:tessaron-render>"
        TESSARON_LINUX_HOSTREPORT="$<TARGET_FILE:tessaron-hostreport>"
        TESSARON_LINUX_BUNDLE="${VST3_BUNDLE}")
    add_dependencies(windows_parity_tests tessaron-render tessaron-hostreport Tessaron_VST3)
    gtest_discover_tests(windows_parity_tests DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS windows RUN_SERIAL TRUE TIMEOUT 900)
endif()

# The Windows app on a real X server under Wine, against the Linux app (Linux
# only; run by scripts/test-windows inside tests/windows/desktop-session).
if(NOT WIN32)
    add_executable(windows_desktop_tests ${CMAKE_CURRENT_LIST_DIR}/test_windows_desktop.cpp)
    target_link_libraries(windows_desktop_tests PRIVATE tessaron_juce_host GTest::gtest GTest::gtest_main)
    target_include_directories(windows_desktop_tests PRIVATE ${CMAKE_SOURCE_DIR}/source)
    target_compile_definitions(windows_desktop_tests PRIVATE
        TESSARON_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        TESSARON_LINUX_APP="$<TARGET_FILE:Tessaron_Standalone>")
    add_dependencies(windows_desktop_tests Tessaron_Standalone)
    gtest_discover_tests(windows_desktop_tests DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS wine-desktop RUN_SERIAL TRUE TIMEOUT 600)
endif()
