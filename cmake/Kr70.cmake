# Project-wide helpers: warnings for our own targets and test registration.

# Warnings are errors in our own code (never in third-party headers).
# g++ 12 reports overlapping copies and out-of-bounds moves inside the
# standard library's string and vector code once it is inlined in optimised
# builds (string concatenation, vector resize), where there are none: these
# two stay warnings in optimised g++ builds, so that a Release build is not
# stopped by them. With the address and undefined-behaviour sanitizers, g++ 12
# in optimised builds also reports members of std::function inside the
# standard library's <regex> as maybe used uninitialised where they are set:
# that one stays a warning in optimised sanitizer builds only (the same code
# built without sanitizers keeps it an error).
function(kr70_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_GREATER_EQUAL:$<CXX_COMPILER_VERSION>,12>,$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>:-Wno-error=restrict;-Wno-error=array-bounds>
    $<$<AND:$<BOOL:${KR70_SANITIZE}>,$<CXX_COMPILER_ID:GNU>,$<VERSION_GREATER_EQUAL:$<CXX_COMPILER_VERSION>,12>,$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>:-Wno-error=maybe-uninitialized>)
endfunction()

# kr70_add_gtest(<name> LABELS <label>... SOURCES <file>... [LIBS <target>...]
#                [EACH_CASE <suite>...])
# Builds one GoogleTest binary and registers its tests with CTest, each
# carrying the given labels (the subsystem, and "e2e" only for tests that
# create a COM library with CoCreateInstance or run the test frame).
# End-to-end binaries register each test case on its own: their cases take
# seconds each and CTest schedules them apart. The others register one test
# per test suite, which runs the suite's cases in one process: their cases
# take milliseconds, and a process of their own for each would cost more
# than the cases themselves (cmake/GTestSuites.cmake); the suites named after
# EACH_CASE (a long matrix split into cases) register each case on its own.
function(kr70_add_gtest name)
  cmake_parse_arguments(ARG "" "" "LABELS;SOURCES;LIBS;EACH_CASE" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  kr70_warnings(${name})
  if(NOT "e2e" IN_LIST ARG_LABELS)
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"set(KR70_BINARY [==[$<TARGET_FILE:${name}>]==])
set(KR70_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake]==])
set(KR70_LABELS [==[${ARG_LABELS}]==])
set(KR70_TIMEOUT 300)
set(KR70_EACH_CASE [==[${ARG_EACH_CASE}]==])
set(KR70_WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(KR70_INCLUDER [==[${include_file}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
    return()
  endif()
  # COST: without the times of an earlier run (a fresh build folder), CTest
  # starts the tests of higher cost first, so that the end-to-end cases,
  # which take seconds, do not queue up at the end of a run.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_LIST ${name}_TESTS
    PROPERTIES TIMEOUT 300 COST 10)
  # gtest_discover_tests keeps only the first item of a list-valued property, so
  # the labels are applied by a script that runs after the discovered tests are
  # known (test include files run in the order they were added).
  set(label_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${label_script}"
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_script}")
endfunction()

# kr70_add_benchmark(<name> SOURCES <file>... [LIBS <target>...])
# Google Benchmark targets are built, never run as tests.
function(kr70_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  kr70_warnings(${name})
endfunction()

# The shipped pictures (tools/Pictures), drawn at build time into this folder.
set(KR70_PICTURES_DIR ${CMAKE_BINARY_DIR}/pictures)

# kr70_install_pictures(<library target> <Branding|Controls> <install folder>)
# Copies a set of the shipped pictures beside the library after each build
# (Branding: Images/ with the logo, device pictures and icon; Controls: the
# icon library NexaResources.dll and the toolbox, print and trend pictures)
# and installs them beside the installed library (DESTINATION: its folder).
function(kr70_install_pictures target set destination)
  add_dependencies(${target} kr70_pictures)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${KR70_PICTURES_DIR}/${set} $<TARGET_FILE_DIR:${target}>)
  install(DIRECTORY ${KR70_PICTURES_DIR}/${set}/ DESTINATION ${destination})
endfunction()
