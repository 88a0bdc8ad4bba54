# SPDX-License-Identifier: AGPL-3.0-or-later
# Factory rhythm bank. The 400 rhythms are written as text, one file per style,
# in source/presets/bank; bankgen turns them into the constant table in
# source/presets/KitPresetsData.cpp. The table is checked in, so a build (or a
# cross build) never has to run the generator: after editing a rhythm, build
# the target `bank`, and the test `bank_matches_source` fails for as long as
# the table and the text disagree.
#
# Include from the top-level CMakeLists (its tests join that directory's test
# list). Sets TESSARON_BANK_DATA, the generated source that belongs to the
# engine library: it has no framework dependency.

get_filename_component(TESSARON_BANK_ROOT "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(TESSARON_BANK_DATA "${TESSARON_BANK_ROOT}/source/presets/KitPresetsData.cpp")
file(GLOB TESSARON_BANK_TEXTS CONFIGURE_DEPENDS "${TESSARON_BANK_ROOT}/source/presets/bank/*.txt")
list(SORT TESSARON_BANK_TEXTS)

if(NOT CMAKE_CROSSCOMPILING)
    add_executable(bankgen "${CMAKE_CURRENT_LIST_DIR}/bankgen.cpp")
    target_compile_features(bankgen PRIVATE cxx_std_17)

    add_custom_target(bank
        COMMAND bankgen -o "${TESSARON_BANK_DATA}" ${TESSARON_BANK_TEXTS}
        DEPENDS ${TESSARON_BANK_TEXTS}
        COMMENT "Writing the factory rhythm table from source/presets/bank"
        VERBATIM)

    if(DEFINED TESSARON_TESTS AND NOT TESSARON_TESTS)
        return()
    endif()

    add_test(NAME bank_matches_source
             COMMAND bankgen --check "${TESSARON_BANK_DATA}" ${TESSARON_BANK_TEXTS})

    # Malformed rhythms must stop the generator with the place and the reason.
    function(tessaron_bankgen_rejects name expect)
        list(JOIN ARGN "|" inputs)
        add_test(NAME bankgen_rejects_${name}
                 COMMAND "${CMAKE_COMMAND}" "-DBANKGEN=$<TARGET_FILE:bankgen>" "-DINPUTS=${inputs}"
                         "-DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/bankgen_rejects_${name}.cpp"
                         "-DEXPECT=${expect}" -P "${TESSARON_BANKGEN_DIR}/expect_failure.cmake")
    endfunction()

    set(TESSARON_BANKGEN_DIR "${CMAKE_CURRENT_LIST_DIR}")
    set(_cases "${CMAKE_CURRENT_LIST_DIR}/tests")
    set(_techno "${TESSARON_BANK_ROOT}/source/presets/bank/01-techno.txt")
    tessaron_bankgen_rejects(step_count
        "step-count.txt:8: error: BD B has 15 steps. the rhythm is 16 steps long" "${_cases}/step-count.txt")
    tessaron_bankgen_rejects(beyond_length
        "beyond-length.txt:8: error: CH B has 16 steps, beyond the rhythm's length of 12" "${_cases}/beyond-length.txt")
    tessaron_bankgen_rejects(unknown_instrument
        "unknown-instrument.txt:6: error: unknown instrument .TB." "${_cases}/unknown-instrument.txt")
    tessaron_bankgen_rejects(unknown_setting
        "unknown-setting.txt:5: error: unknown sound setting .bd_colour." "${_cases}/unknown-setting.txt")
    tessaron_bankgen_rejects(amount_range
        "amount-range.txt:5: error: bd_decay takes 0 to 1" "${_cases}/amount-range.txt")
    tessaron_bankgen_rejects(switch_value
        "switch-value.txt:5: error: sw_LT is a switch" "${_cases}/switch-value.txt")
    tessaron_bankgen_rejects(tuning_value
        "tuning-value.txt:5: error: bd_tuning takes whole semitones" "${_cases}/tuning-value.txt")
    tessaron_bankgen_rejects(bad_step
        "bad-step.txt:5: error: BD B: .o. is not a step" "${_cases}/bad-step.txt")
    tessaron_bankgen_rejects(two_columns
        "two-columns.txt:5: error: BD has 2 columns" "${_cases}/two-columns.txt")
    tessaron_bankgen_rejects(no_tempo
        "no-tempo.txt:3: error: .Timeless. has no tempo line" "${_cases}/no-tempo.txt")
    tessaron_bankgen_rejects(bad_tempo
        "bad-tempo.txt:4: error: tempo takes whole BPM" "${_cases}/bad-tempo.txt")
    tessaron_bankgen_rejects(duplicate_name
        "duplicate-name.txt:7: error: duplicate rhythm name .Twin." "${_cases}/duplicate-name.txt")
    tessaron_bankgen_rejects(name_taken_by_other_style
        "stolen-name.txt:4: error: duplicate rhythm name .Berlin Warehouse. .first at .*01-techno.txt:[0-9]+"
        "${_techno}" "${_cases}/stolen-name.txt")
    tessaron_bankgen_rejects(too_few_rhythms
        "too-few.txt:10: error: style .Broken. has 2 rhythms. every style has 20" "${_cases}/too-few.txt")
    tessaron_bankgen_rejects(too_few_styles
        "found 1 style files. the bank needs 20" "${_techno}")
endif()
