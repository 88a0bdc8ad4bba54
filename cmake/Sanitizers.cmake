# SPDX-License-Identifier: AGPL-3.0-or-later
# Sanitizer and fuzzing builds (make sanitize, make fuzz), with clang:
#   -DTESSARON_SANITIZE=address   AddressSanitizer + UndefinedBehaviorSanitizer
#   -DTESSARON_SANITIZE=thread    ThreadSanitizer
#   -DTESSARON_FUZZ=ON            libFuzzer coverage on every object, and the
#                                 fuzz targets of tests/fuzz (with address only)
# The flags go on every target, the framework included, so that its code is
# checked as ours is and the heap is the sanitizer's throughout.
set(TESSARON_SANITIZE "" CACHE STRING "Sanitizer build: address (with undefined) or thread; empty for none")
option(TESSARON_FUZZ "Instrument for libFuzzer and build the fuzz targets" OFF)

if(TESSARON_SANITIZE STREQUAL "address")
    set(_tessaron_san -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
elseif(TESSARON_SANITIZE STREQUAL "thread")
    set(_tessaron_san -fsanitize=thread)
elseif(NOT TESSARON_SANITIZE STREQUAL "")
    message(FATAL_ERROR "TESSARON_SANITIZE must be address or thread, not ${TESSARON_SANITIZE}")
endif()

if(TESSARON_FUZZ)
    if(NOT TESSARON_SANITIZE STREQUAL "address" OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TESSARON_FUZZ needs clang and TESSARON_SANITIZE=address")
    endif()
    list(APPEND _tessaron_san -fsanitize=fuzzer-no-link)
endif()

if(_tessaron_san)
    add_compile_options(${_tessaron_san} -fno-omit-frame-pointer -g)
    add_link_options(${_tessaron_san})
endif()

# The sanitizer runtime lives in the executable that loads a plug-in module
# (the VST3 or the LV2), so the module leaves those symbols undefined: drop the
# module's check for them.
function(tessaron_sanitized_module_links)
    foreach(_module Tessaron_VST3 Tessaron_LV2)
        if(TARGET ${_module})
            get_target_property(_opts ${_module} LINK_OPTIONS)
            if(_opts)
                list(REMOVE_ITEM _opts -Wl,--no-undefined)
                set_target_properties(${_module} PROPERTIES LINK_OPTIONS "${_opts}")
            endif()
        endif()
    endforeach()
endfunction()
if(_tessaron_san)
    cmake_language(DEFER CALL tessaron_sanitized_module_links)
endif()
