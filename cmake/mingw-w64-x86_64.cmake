# SPDX-License-Identifier: AGPL-3.0-or-later
# Cross build for Windows x64 with Debian's MinGW-w64 (the POSIX-threads
# variant, which C++17's <thread> and <mutex> need):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# scripts/setup-windows installs the compiler and builds the few libraries it
# lacks into .deps/win64. Programs built here run on Linux under Wine, which
# is also what build steps that run a freshly built tool use.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TESSARON_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${TESSARON_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TESSARON_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TESSARON_MINGW_TRIPLE}-windres REQUIRED)

set(TESSARON_WIN64_DEPS "${CMAKE_CURRENT_LIST_DIR}/../.deps/win64" CACHE PATH
    "Prefix of the Windows libraries that scripts/setup-windows builds")
get_filename_component(TESSARON_WIN64_DEPS "${TESSARON_WIN64_DEPS}" ABSOLUTE)

set(CMAKE_FIND_ROOT_PATH /usr/${TESSARON_MINGW_TRIPLE} ${TESSARON_WIN64_DEPS})
set(CMAKE_PREFIX_PATH ${TESSARON_WIN64_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TESSARON_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(TESSARON_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/windows/wine-run)
endif()

# Static libraries only: the plug-in module and the programs must run without
# MinGW's or any library's DLLs beside them.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
