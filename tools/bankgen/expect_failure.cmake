# SPDX-License-Identifier: AGPL-3.0-or-later
# Runs bankgen on inputs that must be refused and checks that it fails with
# the expected "file:line: error: ..." message.
#   cmake -DBANKGEN=<exe> -DINPUTS=<a.txt|b.txt> -DOUTPUT=<scratch.cpp> -DEXPECT=<regex> -P expect_failure.cmake
string(REPLACE "|" ";" inputs "${INPUTS}")
file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${BANKGEN}" -o "${OUTPUT}" ${inputs}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
    message(FATAL_ERROR "bankgen accepted ${INPUTS}")
endif()
if(NOT err MATCHES "${EXPECT}")
    message(FATAL_ERROR "bankgen failed with\n  ${err}\nexpected a message matching\n  ${EXPECT}")
endif()
if(EXISTS "${OUTPUT}")
    message(FATAL_ERROR "bankgen wrote ${OUTPUT} although it refused the input")
endif()
