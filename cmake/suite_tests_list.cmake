# Run by CTest at start-up for one test executable (see suite_tests.cmake): lists its suites
# when the executable is newer than the kept list, then adds one test per suite. A suite name
# that another executable has already taken is followed by "@" and the executable's name.
if(NOT EXISTS "${gq_suite_exe}")
  add_test("${gq_suite_exe}_NOT_BUILT" "${gq_suite_exe}_NOT_BUILT")
  return()
endif()
if(NOT EXISTS "${gq_suite_list}" OR "${gq_suite_exe}" IS_NEWER_THAN "${gq_suite_list}")
  execute_process(COMMAND "${gq_suite_exe}" --gtest_list_tests
                  WORKING_DIRECTORY "${gq_suite_workdir}"
                  TIMEOUT 120 OUTPUT_VARIABLE listed RESULT_VARIABLE status ERROR_VARIABLE errors)
  set(suites "")
  if(status EQUAL 0)
    # No suite name holds a ";", but a parameter's printed value may.
    string(REPLACE ";" "" listed "${listed}")
    string(REPLACE "\n" ";" lines "${listed}")
    foreach(line IN LISTS lines)
      # A suite line starts in the first column and ends in "." (and maybe "  # TypeParam = ...");
      # its cases follow, indented.
      if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        list(APPEND suites "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
  file(WRITE "${gq_suite_list}.tmp" "set(gq_suite_status [==[${status}]==])\nset(gq_suites [==[${suites}]==])\n")
  file(RENAME "${gq_suite_list}.tmp" "${gq_suite_list}")
endif()
include("${gq_suite_list}")
get_filename_component(gq_suite_exe_name "${gq_suite_exe}" NAME)
if(NOT gq_suite_status EQUAL 0)
  # The listing failed: one test that runs the executable shows why.
  add_test("${gq_suite_exe_name}" "${gq_suite_exe}" --gtest_list_tests)
  return()
endif()
get_property(gq_suites_taken GLOBAL PROPERTY GQ_SUITES_TAKEN)
foreach(suite IN LISTS gq_suites)
  set(name "${suite}")
  list(FIND gq_suites_taken "${name}" taken)
  if(NOT taken EQUAL -1)
    set(name "${suite}@${gq_suite_exe_name}")
  endif()
  list(APPEND gq_suites_taken "${name}")
  add_test("${name}" "${gq_suite_exe}" "--gtest_filter=${suite}.*")
  set_tests_properties("${name}" PROPERTIES TIMEOUT ${gq_suite_timeout}
                       WORKING_DIRECTORY "${gq_suite_workdir}")
  if(gq_suite_serial AND suite MATCHES "${gq_suite_serial}")
    set_tests_properties("${name}" PROPERTIES RUN_SERIAL TRUE)
  endif()
  if(gq_suite_first AND suite MATCHES "${gq_suite_first}")
    set_tests_properties("${name}" PROPERTIES COST 1000)
  endif()
endforeach()
set_property(GLOBAL PROPERTY GQ_SUITES_TAKEN "${gq_suites_taken}")
