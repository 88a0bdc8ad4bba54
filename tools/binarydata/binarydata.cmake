# SPDX-License-Identifier: AGPL-3.0-or-later
# The panel artwork compiled into the plug-in as the BinaryData resource table.
# The committed pictures in resources/ are embedded at build time; regenerating the
# pictures themselves is the separate `artwork` target (tools/artwork/artwork.cmake).
#
# Defines:
#   tessaron-binarydata      the host tool that writes BinaryData.h/.cpp
#   tessaron_binarydata      static library with the table; include "BinaryData.h"
#   tessaron_binarydata_2x   the same pictures at twice the size (resources/2x); "BinaryData2x.h".
#                            Its panel photograph is the JPEG panel_jpg (panel.jpg), made
#                            from resources/2x/panel.png by tessaron-photo at build time.

# Table order is the order the panel and namedResourceList expect, so the files are
# listed, not globbed.
set(TESSARON_RESOURCE_NAMES
    panel.png ball.png prescale.png tempo_ring.png
    button_blank.png button_dark.png prescale_cap.png orange_key.png)

set(TESSARON_RESOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../../resources)
get_filename_component(TESSARON_RESOURCE_DIR ${TESSARON_RESOURCE_DIR} ABSOLUTE)

add_executable(tessaron-binarydata ${CMAKE_CURRENT_LIST_DIR}/binarydata.cpp)
set_target_properties(tessaron-binarydata PROPERTIES CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON)

# The twice-size panel photograph goes in as a JPEG (tools/binarydata/photo.cpp):
# as PNG its grain alone takes 6.8 MB in every program that draws the panel.
# At this quality the decoded photograph stays within a few levels of the
# painted one (tests/plugin/test_editor_hidpi.cpp measures it).
set(TESSARON_PHOTO_QUALITY 0.9)
add_executable(tessaron-photo ${CMAKE_CURRENT_LIST_DIR}/photo.cpp)
target_link_libraries(tessaron-photo PRIVATE tessaron_juce)
set_target_properties(tessaron-photo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# tessaron_resource_table(<library> <namespace> <folder> [PHOTO_AS_JPEG]): the
# library holds the table <namespace> (<namespace>.h) of the listed pictures
# found in <folder>; it is left out, with a warning, while any of them is
# missing. With PHOTO_AS_JPEG the panel photograph is embedded as panel.jpg,
# re-encoded from <folder>/panel.png.
function(tessaron_resource_table library space folder)
    cmake_parse_arguments(PARSE_ARGV 3 opt "PHOTO_AS_JPEG" "" "")
    set(out ${CMAKE_BINARY_DIR}/binarydata)
    file(MAKE_DIRECTORY ${out})
    set(files)
    set(missing)
    foreach(f IN LISTS TESSARON_RESOURCE_NAMES)
        if(NOT EXISTS ${folder}/${f})
            list(APPEND missing ${f})
        endif()
        if(opt_PHOTO_AS_JPEG AND f STREQUAL "panel.png")
            # A folder of its own keeps the file name panel.jpg, which names the resource.
            set(photo ${out}/${space}-photo/panel.jpg)
            add_custom_command(
                OUTPUT ${photo}
                COMMAND tessaron-photo --quality ${TESSARON_PHOTO_QUALITY} ${folder}/${f} ${photo}
                DEPENDS tessaron-photo ${folder}/${f}
                COMMENT "Encoding the ${space} panel photograph as JPEG"
                VERBATIM)
            list(APPEND files ${photo})
        else()
            list(APPEND files ${folder}/${f})
        endif()
    endforeach()
    if(missing)
        message(WARNING "${folder} lacks ${missing}: building without the ${space} table "
                        "(run the `artwork` target to make the pictures)")
        return()
    endif()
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
tessaron_resource_table(tessaron_binarydata_2x BinaryData2x ${TESSARON_RESOURCE_DIR}/2x PHOTO_AS_JPEG)
