# gq_suite_tests(<target> [TIMEOUT <seconds>])
#
# Registers a GoogleTest executable with CTest as one test per test suite, not one per test
# case. Most cases take a few milliseconds, and a sanitized executable takes a tenth of a second
# to start and to check its leaks at exit, so one process per case spent most of the test run
# starting processes. The suites are listed when CTest starts (as gtest_discover_tests' PRE_TEST
# mode does) and the list is kept until the executable changes.
# A suite may take TIMEOUT seconds (default: three times GQ_TEST_TIMEOUT).
# Suites whose names end in "E2E" drive the whole program in a window on Mesa's software
# renderer; under the thread checker, which slows the program many times over, they run alone
# (RUN_SERIAL), since beside a dozen other checked tests their waits for the window run out.
# The window (names ending in "E2E" or "Window"), deep-recursion and golden-script suites take
# half a minute to two minutes each, half of the test run's work; CTest starts them first (a high
# COST), so that in a clean run, before CTest has timings of its own, none of them runs on alone
# at the end.
# The deep-recursion suites hold about 4 GB each under the address checker: they run one at a
# time (a lock of their own), since three at once press a small machine's memory until every test
# beside them waits on it.
set(GQ_SUITE_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/suite_tests_list.cmake)
set(GQ_SUITE_FIRST_PATTERN "(E2E|Window|Depth|GoldenScript)$")
set(GQ_SUITE_ALONE_PATTERN "Depth$")
if(GQ_SANITIZE MATCHES "thread")
  set(GQ_SUITE_SERIAL_PATTERN "E2E$")
else()
  set(GQ_SUITE_SERIAL_PATTERN "")
endif()

function(gq_suite_tests target)
  cmake_parse_arguments(A "" "TIMEOUT" "" ${ARGN})
  if(NOT A_TIMEOUT)
    math(EXPR A_TIMEOUT "${GQ_TEST_TIMEOUT} * 3")
  endif()
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  file(GENERATE OUTPUT ${include} CONTENT
"set(gq_suite_exe \"$<TARGET_FILE:${target}>\")
set(gq_suite_list \"${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake\")
set(gq_suite_timeout ${A_TIMEOUT})
set(gq_suite_workdir \"${CMAKE_CURRENT_BINARY_DIR}\")
set(gq_suite_serial \"${GQ_SUITE_SERIAL_PATTERN}\")
set(gq_suite_first \"${GQ_SUITE_FIRST_PATTERN}\")
set(gq_suite_alone \"${GQ_SUITE_ALONE_PATTERN}\")
include(\"${GQ_SUITE_TESTS_SCRIPT}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
               ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
endfunction()
