# SPDX-License-Identifier: AGPL-3.0-or-later
# The panel artwork compiled into the plug-in as the BinaryData resource table.
# The committed pictures in resources/ are embedded at build time; regenerating the
# pictures themselves is the separate `artwork` target (tools/artwork/artwork.cmake).
#
# Defines:
#   tessaron-binarydata   the host tool that writes BinaryData.h/.cpp
#   tessaron_binarydata   static library with the table; include "BinaryData.h"

# Table order is the order the panel and namedResourceList expect, so the files are
# listed, not globbed.
set(TESSARON_RESOURCE_NAMES
    panel.png ball.png prescale.png tempo_ring.png
    button_blank.png button_dark.png prescale_cap.png orange_key.png)

set(TESSARON_RESOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../../resources)
get_filename_component(TESSARON_RESOURCE_DIR ${TESSARON_RESOURCE_DIR} ABSOLUTE)

set(TESSARON_RESOURCE_FILES)
set(_tessaron_missing_resources)
foreach(f IN LISTS TESSARON_RESOURCE_NAMES)
    list(APPEND TESSARON_RESOURCE_FILES ${TESSARON_RESOURCE_DIR}/${f})
    if(NOT EXISTS ${TESSARON_RESOURCE_DIR}/${f})
        list(APPEND _tessaron_missing_resources ${f})
    endif()
endforeach()

add_executable(tessaron-binarydata ${CMAKE_CURRENT_LIST_DIR}/binarydata.cpp)
set_target_properties(tessaron-binarydata PROPERTIES CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON)

if(_tessaron_missing_resources)
    message(WARNING "resources/ lacks ${_tessaron_missing_resources}: building without the BinaryData table "
                    "(run the `artwork` target to make the pictures)")
else()
    set(TESSARON_BINARYDATA_DIR ${CMAKE_BINARY_DIR}/binarydata)
    file(MAKE_DIRECTORY ${TESSARON_BINARYDATA_DIR})
    # The tool rewrites BinaryData.* only when their text changes; the stamp records
    # that it ran, so an unchanged picture set neither re-runs it nor recompiles.
    add_custom_command(
        OUTPUT ${TESSARON_BINARYDATA_DIR}/BinaryData.stamp
        BYPRODUCTS ${TESSARON_BINARYDATA_DIR}/BinaryData.h ${TESSARON_BINARYDATA_DIR}/BinaryData.cpp
        COMMAND tessaron-binarydata ${TESSARON_BINARYDATA_DIR} ${TESSARON_RESOURCE_FILES}
        COMMAND ${CMAKE_COMMAND} -E touch ${TESSARON_BINARYDATA_DIR}/BinaryData.stamp
        DEPENDS tessaron-binarydata ${TESSARON_RESOURCE_FILES}
        COMMENT "Embedding panel artwork (BinaryData)"
        VERBATIM)
    add_custom_target(tessaron_binarydata_sources DEPENDS ${TESSARON_BINARYDATA_DIR}/BinaryData.stamp)
    add_library(tessaron_binarydata STATIC
        ${TESSARON_BINARYDATA_DIR}/BinaryData.cpp ${TESSARON_BINARYDATA_DIR}/BinaryData.h)
    add_dependencies(tessaron_binarydata tessaron_binarydata_sources)
    target_include_directories(tessaron_binarydata PUBLIC ${TESSARON_BINARYDATA_DIR})
    # A multi-megabyte array initialiser gains nothing from optimisation.
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        set_source_files_properties(${TESSARON_BINARYDATA_DIR}/BinaryData.cpp PROPERTIES COMPILE_OPTIONS -O0)
    endif()
endif()
unset(_tessaron_missing_resources)
