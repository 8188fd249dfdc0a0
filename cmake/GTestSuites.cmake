# Included by CTest (see kr70_add_gtest): registers the tests of a GoogleTest
# binary, grouped so that each CTest test runs many cases in one process.
# Under the sanitizers a test process costs a few tenths of a second before
# its first case runs and after its last (loading and relocating the
# libraries, the shadow memory, the leak check at exit), and an end-to-end
# process about a second more the first time it loads the DTM and control
# libraries: more than most cases cost themselves.
#
# KR70_PER_SUITE OFF: one test, named KR70_NAME, runs every case of the
#   binary but those of the KR70_EACH_CASE suites.
# KR70_PER_SUITE ON: one test per test suite, named after the suite.
# KR70_EACH_CASE: suites whose cases are registered one by one, as
#   "Suite.Case", so that CTest runs the long cases of a matrix side by side;
#   KR70_EVERY_CASE (ON/OFF) does so for every suite of the binary.
#
# The list is read from the binary (--gtest_list_tests) when the binary is
# newer than the list written last time. Also set by the includer: KR70_BINARY,
# KR70_LIST (the file written here), KR70_LABELS, KR70_TIMEOUT, KR70_COST (the
# cost of one case), KR70_WORKING_DIRECTORY, KR70_INCLUDER (its own file: the
# list is written again when it or this file changed too).
#
# A test of one case shows as skipped when its case was skipped. A test of
# several cases whose cases were all skipped shows as passed: a skip pattern
# on the output could not tell it from one whose cases all failed.

if(NOT EXISTS "${KR70_BINARY}")
  # Not built: one test that fails and says so.
  add_test("${KR70_BINARY}_NOT_BUILT" "${KR70_BINARY}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${KR70_LIST}" OR "${KR70_BINARY}" IS_NEWER_THAN "${KR70_LIST}"
   OR "${KR70_INCLUDER}" IS_NEWER_THAN "${KR70_LIST}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${KR70_LIST}")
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
  # below it. Each entry of "tests" is "name|filter|number of cases".
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  list(APPEND lines "END_OF_LISTING.")
  set(tests "")
  set(apart "")
  set(suite "")
  set(each_case -1)
  set(suite_cases 0)
  set(binary_cases 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      if(KR70_PER_SUITE AND suite_cases GREATER 0)
        list(APPEND tests "${suite}|${suite}.*|${suite_cases}")
      endif()
      if(line STREQUAL "END_OF_LISTING.")
        break()
      endif()
      set(suite "${CMAKE_MATCH_1}")
      set(suite_cases 0)
      # (list(FIND): CTest reads this file without the project's policies.)
      list(FIND KR70_EACH_CASE "${suite}" each_case)
      if(KR70_EVERY_CASE)
        set(each_case 0)
      endif()
      if(NOT each_case EQUAL -1)
        list(APPEND apart "${suite}.*")
      endif()
    elseif(line MATCHES "^  ([^ #]+)")
      if(NOT each_case EQUAL -1)
        list(APPEND tests "${suite}.${CMAKE_MATCH_1}|${suite}.${CMAKE_MATCH_1}|1")
      else()
        math(EXPR suite_cases "${suite_cases} + 1")
        math(EXPR binary_cases "${binary_cases} + 1")
      endif()
    endif()
  endforeach()
  if(NOT KR70_PER_SUITE AND binary_cases GREATER 0)
    set(filter "*")
    if(apart)
      list(JOIN apart ":" excluded)
      set(filter "*-${excluded}")
    endif()
    list(PREPEND tests "${KR70_NAME}|${filter}|${binary_cases}")
  endif()
  # COST: without the times of an earlier run (a fresh build folder), CTest
  # starts the tests of higher cost first. A test's cost is its number of
  # cases times KR70_COST, so that the long tests do not start last.
  set(content "")
  foreach(test IN LISTS tests)
    string(REPLACE "|" ";" parts "${test}")
    list(GET parts 0 name)
    list(GET parts 1 filter)
    list(GET parts 2 cases)
    math(EXPR cost "${cases} * ${KR70_COST}")
    # The time limit only stops a test that hangs: KR70_TIMEOUT, or 30 s a
    # case for a test of many cases, so that a group of cases that each take
    # a second alone still ends within it on a machine whose cores are all
    # busy with a build and twice as many tests.
    math(EXPR timeout "${cases} * 30")
    if(timeout LESS KR70_TIMEOUT)
      set(timeout ${KR70_TIMEOUT})
    endif()
    set(skip "")
    if(cases EQUAL 1)
      set(skip "  SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\] 1 test]==]\n")
    endif()
    string(APPEND content
      "add_test([==[${name}]==] [==[${KR70_BINARY}]==] [==[--gtest_filter=${filter}]==] --gtest_also_run_disabled_tests)\n"
      "set_tests_properties([==[${name}]==] PROPERTIES\n"
      "  WORKING_DIRECTORY [==[${KR70_WORKING_DIRECTORY}]==]\n"
      "  LABELS [==[${KR70_LABELS}]==]\n"
      "${skip}"
      "  COST ${cost}\n"
      "  TIMEOUT ${timeout})\n")
  endforeach()
  # Written whole or not at all: a run stopped half-way must not leave a
  # shorter list that is newer than the binary.
  file(WRITE "${KR70_LIST}.tmp" "${content}")
  file(RENAME "${KR70_LIST}.tmp" "${KR70_LIST}")
endif()
include("${KR70_LIST}")
