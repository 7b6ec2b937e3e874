cmake_minimum_required(VERSION 3.22)

# Fails when a CTest case of this tree runs under CTest's default timeout of 1,500 s, so one hung
# case cannot hold the test command for 25 minutes. Input: CTEST (the ctest program), TREE (the
# build tree). gtest_discover_tests adds its cases before a test runs (PRE_TEST), so this lists
# what the tree holds when it is run.

execute_process(
    COMMAND "${CTEST}" --show-only=json-v1
    WORKING_DIRECTORY "${TREE}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors)

if (NOT result EQUAL 0)
    message(FATAL_ERROR "ctest --show-only failed (${result}):\n${errors}")
endif()

string(JSON last_test LENGTH "${listing}" tests)
math(EXPR last_test "${last_test} - 1")
set(missing "")

foreach (i RANGE ${last_test})
    string(JSON name GET "${listing}" tests ${i} name)
    string(JSON has_properties ERROR_VARIABLE no_properties GET "${listing}" tests ${i} properties)
    set(timeout "")

    if (NOT no_properties)
        string(JSON last_property LENGTH "${listing}" tests ${i} properties)
        math(EXPR last_property "${last_property} - 1")

        foreach (p RANGE ${last_property})
            string(JSON property GET "${listing}" tests ${i} properties ${p} name)

            if (property STREQUAL "TIMEOUT")
                string(JSON timeout GET "${listing}" tests ${i} properties ${p} value)
            endif()
        endforeach()
    endif()

    if (timeout STREQUAL "" OR timeout LESS_EQUAL 0)
        list(APPEND missing "${name}")
    endif()
endforeach()

if (missing)
    list(JOIN missing "\n  " missing_text)
    message(FATAL_ERROR "these tests have no timeout of their own:\n  ${missing_text}")
endif()

message(STATUS "every test has a timeout")
