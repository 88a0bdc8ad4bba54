# SPDX-License-Identifier: AGPL-3.0-or-later
# The manual's version and pictures, run as a script (cmake -P):
#
#   -DMANUAL=docs/manual.md -DVERSION=x.y.z
#       writes the version into the manual wherever it stands between
#       <!-- version --> and <!-- /version --> (make docs)
#   ... -DCHECK=ON -DPICTURES=<tessaron-manual-pictures> -DWORK=<dir>
#       fails when the manual names another version, or when the pictures it
#       shows and the pictures the program paints are not the same set
#       (the manual_pictures test)

cmake_minimum_required(VERSION 3.22)
file(READ "${MANUAL}" text)
set(marker "<!-- version -->[^<]*<!-- /version -->")

if(NOT CHECK)
    string(REGEX REPLACE "${marker}" "<!-- version -->${VERSION}<!-- /version -->" updated "${text}")
    if(NOT updated STREQUAL text)
        file(WRITE "${MANUAL}" "${updated}")
        message(STATUS "manual: version set to ${VERSION}")
    endif()
    return()
endif()

string(REGEX MATCHALL "${marker}" found "${text}")
if(NOT found)
    message(FATAL_ERROR "${MANUAL} has no version marker")
endif()
foreach(m IN LISTS found)
    if(NOT m STREQUAL "<!-- version -->${VERSION}<!-- /version -->")
        message(FATAL_ERROR "${MANUAL} says ${m}, the project is ${VERSION}: run make docs")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${PICTURES}" "${WORK}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tessaron-manual-pictures failed (${rc})")
endif()
file(GLOB painted RELATIVE "${WORK}" "${WORK}/*")

get_filename_component(docs "${MANUAL}" DIRECTORY)
string(REGEX MATCHALL "\\(images/[^)]+\\)" refs "${text}")
set(shown)
foreach(r IN LISTS refs)
    string(REGEX REPLACE "^\\(images/([^)]+)\\)$" "\\1" name "${r}")
    list(APPEND shown "${name}")
    if(NOT EXISTS "${docs}/images/${name}")
        message(FATAL_ERROR "the manual shows images/${name}, which is not in ${docs}/images: run make docs")
    endif()
    if(NOT name IN_LIST painted)
        message(FATAL_ERROR "the manual shows images/${name}, which tessaron-manual-pictures does not paint")
    endif()
endforeach()
foreach(name IN LISTS painted)
    if(NOT name IN_LIST shown)
        message(FATAL_ERROR "tessaron-manual-pictures paints ${name}, which the manual does not show")
    endif()
endforeach()
list(REMOVE_DUPLICATES shown)
list(LENGTH shown n)
message(STATUS "manual: version ${VERSION}, ${n} pictures, all painted from the panel")
