# Included by CTest (see kr70_add_gtest): registers one test for each test
# suite of a GoogleTest binary, which runs the suite's cases in one process.
# The list is read from the binary (--gtest_list_tests) when the binary is
# newer than the list written last time.
#
# Set by the includer: KR70_BINARY, KR70_LIST (the file written here),
# KR70_LABELS, KR70_TIMEOUT, KR70_WORKING_DIRECTORY, KR70_EACH_CASE (suites
# whose cases are registered one by one, as "Suite.Case", so that CTest runs
# the long cases of a matrix side by side), KR70_INCLUDER (its own file: the
# list is written again when it changed too).
#
# A suite whose cases were all skipped shows as passed: a skip pattern on the
# output could not tell it from a suite whose cases all failed.

if(NOT EXISTS "${KR70_BINARY}")
  # Not built: one test that fails and says so.
  add_test("${KR70_BINARY}_NOT_BUILT" "${KR70_BINARY}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${KR70_LIST}" OR "${KR70_BINARY}" IS_NEWER_THAN "${KR70_LIST}"
   OR "${KR70_INCLUDER}" IS_NEWER_THAN "${KR70_LIST}")
  execute_process(
    COMMAND "${KR70_BINARY}" --gtest_list_tests
    WORKING_DIRECTORY "${KR70_WORKING_DIRECTORY}"
    RESULT_VARIABLE listed
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    TIMEOUT 120)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${KR70_BINARY} failed (${listed}):\n${listing}\n${errors}")
  endif()
  # The listing gives a suite as "Suite." at the start of a line (with a
  # "  # TypeParam = ..." comment for typed suites) and its cases indented
  # below it.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(tests "")
  set(each_case -1)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      # (list(FIND): CTest reads this file without the project's policies.)
      list(FIND KR70_EACH_CASE "${suite}" each_case)
      if(each_case EQUAL -1)
        list(APPEND tests "${suite}|${suite}.*")
      endif()
    elseif(line MATCHES "^  ([^ #]+)" AND NOT each_case EQUAL -1)
      list(APPEND tests "${suite}.${CMAKE_MATCH_1}|${suite}.${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(content "")
  foreach(test IN LISTS tests)
    string(REPLACE "|" ";" parts "${test}")
    list(GET parts 0 name)
    list(GET parts 1 filter)
    string(APPEND content
      "add_test([==[${name}]==] [==[${KR70_BINARY}]==] [==[--gtest_filter=${filter}]==] --gtest_also_run_disabled_tests)\n"
      "set_tests_properties([==[${name}]==] PROPERTIES\n"
      "  WORKING_DIRECTORY [==[${KR70_WORKING_DIRECTORY}]==]\n"
      "  LABELS [==[${KR70_LABELS}]==]\n"
      "  TIMEOUT ${KR70_TIMEOUT})\n")
  endforeach()
  # Written whole or not at all: a run stopped half-way must not leave a
  # shorter list that is newer than the binary.
  file(WRITE "${KR70_LIST}.tmp" "${content}")
  file(RENAME "${KR70_LIST}.tmp" "${KR70_LIST}")
endif()
include("${KR70_LIST}")
