# SPDX-License-Identifier: AGPL-3.0-or-later
# The panel artwork compiled into the plug-in as the BinaryData resource table.
# The committed pictures in resources/ are embedded at build time; regenerating the
# pictures themselves is the separate `artwork` target (tools/artwork/artwork.cmake).
#
# Defines:
#   tessaron-binarydata      the host tool that writes BinaryData.h/.cpp
#   tessaron_binarydata      static library with the table; include "BinaryData.h"
#   tessaron_binarydata_2x   the same pictures at twice the size (resources/2x); "BinaryData2x.h"

# Table order is the order the panel and namedResourceList expect, so the files are
# listed, not globbed.
set(TESSARON_RESOURCE_NAMES
    panel.png ball.png prescale.png tempo_ring.png
    button_blank.png button_dark.png prescale_cap.png orange_key.png)

set(TESSARON_RESOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../../resources)
get_filename_component(TESSARON_RESOURCE_DIR ${TESSARON_RESOURCE_DIR} ABSOLUTE)

add_executable(tessaron-binarydata ${CMAKE_CURRENT_LIST_DIR}/binarydata.cpp)
set_target_properties(tessaron-binarydata PROPERTIES CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON)

# tessaron_resource_table(<library> <namespace> <folder>): the library holds the
# table <namespace> (<namespace>.h) of the listed pictures found in <folder>;
# it is left out, with a warning, while any of them is missing.
function(tessaron_resource_table library space folder)
    set(files)
    set(missing)
    foreach(f IN LISTS TESSARON_RESOURCE_NAMES)
        list(APPEND files ${folder}/${f})
        if(NOT EXISTS ${folder}/${f})
            list(APPEND missing ${f})
        endif()
    endforeach()
    if(missing)
        message(WARNING "${folder} lacks ${missing}: building without the ${space} table "
                        "(run the `artwork` target to make the pictures)")
        return()
    endif()
    set(out ${CMAKE_BINARY_DIR}/binarydata)
    file(MAKE_DIRECTORY ${out})
    # The tool rewrites the table only when its text changes; the stamp records
    # that it ran, so an unchanged picture set neither re-runs it nor recompiles.
    add_custom_command(
        OUTPUT ${out}/${space}.stamp
        BYPRODUCTS ${out}/${space}.h ${out}/${space}.cpp
        COMMAND tessaron-binarydata --namespace ${space} ${out} ${files}
        COMMAND ${CMAKE_COMMAND} -E touch ${out}/${space}.stamp
        DEPENDS tessaron-binarydata ${files}
        COMMENT "Embedding panel artwork (${space})"
        VERBATIM)
    add_custom_target(${library}_sources DEPENDS ${out}/${space}.stamp)
    add_library(${library} STATIC ${out}/${space}.cpp ${out}/${space}.h)
    add_dependencies(${library} ${library}_sources)
    target_include_directories(${library} PUBLIC ${out})
    # A multi-megabyte array initialiser gains nothing from optimisation.
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        set_source_files_properties(${out}/${space}.cpp PROPERTIES COMPILE_OPTIONS -O0)
    endif()
endfunction()

# The specified table, and the same pictures at twice the pixel size, which the
# editor draws on HiDPI displays and at zooms above 100 %.
tessaron_resource_table(tessaron_binarydata BinaryData ${TESSARON_RESOURCE_DIR})
tessaron_resource_table(tessaron_binarydata_2x BinaryData2x ${TESSARON_RESOURCE_DIR}/2x)
