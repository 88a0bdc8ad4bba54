# SPDX-License-Identifier: AGPL-3.0-or-later
# Windows x64: what the JUCE libraries need there beyond their sources, for
# Visual Studio and for the MinGW-w64 cross build alike. Included by
# JuceModules.cmake when WIN32, after TESSARON_JUCE_DEFS is set.

# Image and compression codecs: JUCE's bundled copies when the JUCE checkout
# has them (an upstream JUCE does), else the system's (the Debian JUCE package
# ships without them; scripts/setup-windows builds them for the cross build).
set(TESSARON_WIN_CODEC_LIBS)
foreach(codec IN ITEMS "ZLIB;juce_core/zip/zlib;ZLIB;ZLIB::ZLIB"
                       "PNGLIB;juce_graphics/image_formats/pnglib;PNG;PNG::PNG"
                       "JPEGLIB;juce_graphics/image_formats/jpglib;JPEG;JPEG::JPEG")
    list(GET codec 0 flag)
    list(GET codec 1 bundled)
    list(GET codec 2 package)
    list(GET codec 3 imported)
    list(REMOVE_ITEM TESSARON_JUCE_DEFS JUCE_INCLUDE_${flag}_CODE=0 JUCE_INCLUDE_${flag}_CODE=1)
    if(EXISTS ${JUCE_MODULES_DIR}/${bundled})
        list(APPEND TESSARON_JUCE_DEFS JUCE_INCLUDE_${flag}_CODE=1)
    else()
        find_package(${package} REQUIRED)
        list(APPEND TESSARON_JUCE_DEFS JUCE_INCLUDE_${flag}_CODE=0)
        list(APPEND TESSARON_WIN_CODEC_LIBS ${imported})
    endif()
endforeach()

# JACK and ALSA are Linux's audio servers here; Windows uses its own drivers.
list(REMOVE_ITEM TESSARON_JUCE_DEFS JUCE_JACK=1 JUCE_ALSA=1)
list(APPEND TESSARON_JUCE_DEFS JUCE_JACK=0 JUCE_ALSA=0)

# The system libraries JUCE's Windows code uses. MSVC finds them through the
# framework's #pragma comment(lib) lines; GCC ignores those, so they are named.
set(TESSARON_WIN_SYSTEM_LIBS
    d2d1 dwrite dxgi d3d11 dcomp dxguid dwmapi dbghelp
    comctl32 comdlg32 imm32 ksuser shlwapi version wininet winmm ws2_32
    ole32 oleaut32 uuid shell32 advapi32 user32 gdi32 kernel32)

if(MINGW)
    set(TESSARON_MINGW_DIR ${CMAKE_CURRENT_LIST_DIR}/windows)
    set(TESSARON_MINGW_SDK_OVERLAY "${TESSARON_WIN64_DEPS}/include-sdk")
endif()

# Applied to each JUCE library; its PUBLIC settings reach every target that
# links one. An interface library (headers only) gets the same as INTERFACE.
function(tessaron_windows_juce_library name)
    get_target_property(type ${name} TYPE)
    set(scope PUBLIC)
    if(type STREQUAL "INTERFACE_LIBRARY")
        set(scope INTERFACE)
    endif()
    target_link_libraries(${name} ${scope} ${TESSARON_WIN_CODEC_LIBS} ${TESSARON_WIN_SYSTEM_LIBS})
    if(MSVC)
        target_compile_options(${name} ${scope} /bigobj /utf-8)
    endif()
    if(MINGW AND NOT type STREQUAL "INTERFACE_LIBRARY")
        target_sources(${name} PRIVATE ${TESSARON_MINGW_DIR}/juce_mingw_guids.cpp)
    endif()
    if(MINGW)
        # Our small compatibility layer first, then any newer SDK headers that
        # scripts/setup-windows supplied, then the compiler's own.
        set(dirs ${TESSARON_MINGW_DIR}/mingw-include)
        if(EXISTS ${TESSARON_MINGW_SDK_OVERLAY})
            list(APPEND dirs ${TESSARON_MINGW_SDK_OVERLAY})
        endif()
        target_include_directories(${name} SYSTEM BEFORE ${scope} ${dirs})
        target_compile_options(${name} ${scope}
            "$<$<COMPILE_LANGUAGE:C,CXX>:SHELL:-include ${TESSARON_MINGW_DIR}/juce_mingw_compat.h>"
            -Wa,-mbig-obj)
        # A plug-in module must not depend on MinGW's runtime DLLs, which no
        # host has: the C++ runtime, libgcc and winpthread go in statically.
        target_link_options(${name} ${scope} -static -static-libgcc -static-libstdc++)
        # The VST3 SDK's moduleinfo tool, the one user of the headers-only
        # library, starts at a wide-character wmain on Windows.
        if(name STREQUAL "tessaron_juce_host_base")
            target_link_options(${name} ${scope} -municode)
        endif()
    endif()
endfunction()
