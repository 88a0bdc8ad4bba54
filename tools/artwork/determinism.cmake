# SPDX-License-Identifier: AGPL-3.0-or-later
# cmake -DGEN=<tessaron-artwork> -DWORK=<scratch dir> -P determinism.cmake
# Paints the artwork twice into separate folders and fails unless every picture
# comes out byte for byte the same.

set(names panel.png ball.png prescale.png tempo_ring.png button_blank.png button_dark.png prescale_cap.png orange_key.png)
file(REMOVE_RECURSE ${WORK})
foreach(run a b)
    execute_process(COMMAND ${GEN} --out ${WORK}/${run} RESULT_VARIABLE rc OUTPUT_QUIET)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "artwork run ${run} failed (${rc})")
    endif()
endforeach()
set(bad)
foreach(n IN LISTS names)
    if(NOT EXISTS ${WORK}/a/${n} OR NOT EXISTS ${WORK}/b/${n})
        list(APPEND bad "${n} (missing)")
        continue()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/a/${n} ${WORK}/b/${n} RESULT_VARIABLE diff)
    if(NOT diff EQUAL 0)
        list(APPEND bad ${n})
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(bad)
    message(FATAL_ERROR "artwork differs between two runs: ${bad}")
endif()
message(STATUS "artwork: 8 pictures identical across two runs")
