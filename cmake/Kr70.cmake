# Project-wide helpers: warnings for our own targets and test registration.

# Warnings are errors in our own code (never in third-party headers).
# g++ 12 reports overlapping copies, out-of-bounds moves and over-reads inside
# the standard library's string and vector code once it is inlined in
# optimised builds (string concatenation and assignment, vector resize),
# where there are none: these three stay warnings in optimised g++ builds, so that a Release build is not
# stopped by them. With the address and undefined-behaviour sanitizers, g++ 12
# in optimised builds also reports members of std::function inside the
# standard library's <regex> as maybe used uninitialised where they are set:
# that one stays a warning in optimised sanitizer builds only (the same code
# built without sanitizers keeps it an error).
# Clang (the fuzz build, tools/run-fuzz.sh) also checks the locks the code
# declares (Platform/ThreadSafety.h): a guarded member used without its lock
# stops the build. KR70_LOCK_CHECK (tools/check-locks.sh: every library,
# program and test built with Clang) keeps only that check an error: the
# warnings that Clang alone gives stay warnings there, as they are no fault
# that the g++ builds would let through unseen.
option(KR70_LOCK_CHECK "Clang: only the lock annotations' check stops the build" OFF)
function(kr70_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_GREATER_EQUAL:$<CXX_COMPILER_VERSION>,12>,$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>:-Wno-error=restrict;-Wno-error=array-bounds;-Wno-error=stringop-overread>
    $<$<AND:$<BOOL:${KR70_SANITIZE}>,$<CXX_COMPILER_ID:GNU>,$<VERSION_GREATER_EQUAL:$<CXX_COMPILER_VERSION>,12>,$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>:-Wno-error=maybe-uninitialized>
    $<$<CXX_COMPILER_ID:Clang>:-Wthread-safety;-Werror=thread-safety>
    $<$<AND:$<CXX_COMPILER_ID:Clang>,$<BOOL:${KR70_LOCK_CHECK}>>:-Wno-error;-Werror=thread-safety>)
endfunction()

# The tests' precompiled header (tests/support/TestPch.h): GoogleTest and the
# standard headers the tests use most, compiled once for the test programs
# (by kr70_test_pch, an empty program) and once for the test support
# libraries (kr70_test_pch_pic, compiled as position-independent code like
# every library), and reused by each of them: a precompiled header serves
# only sources compiled with the same code-generation options, which all
# programs share, and all libraries. Without it each test source parses
# GoogleTest on its own, a few seconds of the build each.
# kr70_test_pch(<target>) builds a test program or a test support library of
# tests/ with it; kr70_add_gtest does so for its programs, and the end of
# tests/CMakeLists.txt for every static or object library under tests/
# (kr70_test_pch_libraries). Another definition on a target's command line
# does not stop the reuse, as long as the header does not read it.
option(KR70_TEST_PCH "Build the tests with a precompiled header" ON)
function(kr70_test_pch target)
  if(NOT KR70_TEST_PCH)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_precompile_headers(${target} REUSE_FROM kr70_test_pch)
  elseif(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
    target_precompile_headers(${target} REUSE_FROM kr70_test_pch_pic)
  endif()
endfunction()

# The test sources of a program or a test support library are compiled in
# batches of KR70_TEST_UNITY_BATCH (unity build): most of a test source's
# compile time goes to code generated again in each source (GoogleTest's
# assertions and printers, the standard library's templates, the inline
# functions of the fixtures), which a batch generates once. Sources of one
# batch share a translation unit, so two of them must not define the same
# name at file scope (in an anonymous namespace too); a source that does is
# given SKIP_UNITY_BUILD_INCLUSION (it is then compiled alone), or the target
# NO_UNITY. GCC's warning about a class that derives from a type of an
# anonymous namespace in an included file (-Wsubobject-linkage) is meant for
# headers and does not apply to a test source included in its batch.
option(KR70_TEST_UNITY "Build the tests' sources in batches (unity build)" ON)
set(KR70_TEST_UNITY_BATCH 8 CACHE STRING "Test sources per batch of the unity build")
function(kr70_test_unity target)
  if(NOT KR70_TEST_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${KR70_TEST_UNITY_BATCH})
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# kr70_test_pch_libraries(<folder>): kr70_test_pch for every static or
# object library defined in <folder> and the folders below it (each library of
# tests/ links GoogleTest, whose definitions the header was compiled with),
# and kr70_test_unity for the object libraries.
function(kr70_test_pch_libraries folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(source_dir ${target} SOURCE_DIR)
    string(FIND "${source_dir}/" "${PROJECT_SOURCE_DIR}/tests/" under_tests)
    if(under_tests EQUAL 0 AND NOT target MATCHES "^kr70_test_pch"
       AND (type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY"))
      kr70_test_pch(${target})
      # Not a static library: the linker takes from an archive only the
      # members that define a symbol a program needs, and a batch's member
      # would bring in the other sources' dependencies too.
      if(type STREQUAL "OBJECT_LIBRARY")
        kr70_test_unity(${target})
      endif()
    endif()
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS folders)
    kr70_test_pch_libraries(${sub})
  endforeach()
endfunction()

# kr70_add_gtest(<name> LABELS <label>... SOURCES <file>... [LIBS <target>...]
#                [EACH_CASE <suite>...] [EVERY_CASE] [NO_UNITY])
# Builds one GoogleTest binary and registers its tests with CTest, each
# carrying the given labels (the subsystem, and "e2e" only for tests that
# create a COM library with CoCreateInstance or run the test frame), grouped
# by cmake/GTestSuites.cmake so that a process runs many cases:
# - a binary that is not end to end is one test, named after the binary: its
#   cases take milliseconds;
# - an end-to-end binary registers one test per test suite, so that CTest
#   runs its suites side by side.
# Each test's COST is its number of cases, ten times that for an end-to-end
# binary, whose cases take seconds: without the times of an earlier run (a
# fresh build folder) CTest starts the tests of higher cost first, so that a
# test of many seconds does not start last.
# The suites named after EACH_CASE (a long matrix split into cases), or all of
# them with EVERY_CASE (a binary whose every case runs programs of its own),
# register each case on its own.
# The program is built with the tests' precompiled header (kr70_test_pch) and
# its sources in batches (kr70_test_unity), unless NO_UNITY.
function(kr70_add_gtest name)
  cmake_parse_arguments(ARG "EVERY_CASE;NO_UNITY" "" "LABELS;SOURCES;LIBS;EACH_CASE" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  kr70_warnings(${name})
  kr70_test_pch(${name})
  if(NOT ARG_NO_UNITY)
    kr70_test_unity(${name})
  endif()
  if("e2e" IN_LIST ARG_LABELS)
    set(per_suite ON)
    set(cost 10)
  else()
    set(per_suite OFF)
    set(cost 1)
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(KR70_NAME [==[${name}]==])
set(KR70_BINARY [==[$<TARGET_FILE:${name}>]==])
set(KR70_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake]==])
set(KR70_LABELS [==[${ARG_LABELS}]==])
set(KR70_TIMEOUT 300)
set(KR70_COST ${cost})
set(KR70_PER_SUITE ${per_suite})
set(KR70_EACH_CASE [==[${ARG_EACH_CASE}]==])
set(KR70_EVERY_CASE ${ARG_EVERY_CASE})
set(KR70_WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(KR70_INCLUDER [==[${include_file}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# kr70_add_benchmark(<name> SOURCES <file>... [LIBS <target>...])
# Google Benchmark targets are built, never run as tests; the target
# kr70_benchmarks builds them all (docs/benchmarks.md). The suite's build
# (tools/run-tests.sh) and the other scripts' leave them out.
if(KR70_BENCHMARKS)
  add_custom_target(kr70_benchmarks)
endif()
function(kr70_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  kr70_warnings(${name})
  add_dependencies(kr70_benchmarks ${name})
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

# The DTM fuzz targets' harness (tools/fuzz): the DTM object as the DTM
# library holds it, with the library's own device-model factory, on the fake
# frame. One static library `name` each for the fuzz build and for the
# suite's replay of the targets' inputs; the seeds and the libraries the
# harness loads are named at build time.
function(kr70_dtm_fuzz_harness name)
  set(fuzz ${PROJECT_SOURCE_DIR}/tools/fuzz)
  add_library(${name} STATIC
    ${fuzz}/DtmFuzzHarness.cpp
    ${fuzz}/DtmFuzzHarness.h
    ${fuzz}/WireChannel.cpp
    ${fuzz}/WireChannel.h)
  target_include_directories(${name} PUBLIC ${fuzz} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PUBLIC kr70_tarvonix_factory kr70_devicemodel kr70_dtm kr70_test_support
    kr70_hartchannel kr70_hartsim ${CMAKE_DL_LIBS})
  target_compile_definitions(${name} PRIVATE
    KR70_FUZZ_SEEDS="${fuzz}/seeds"
    KR70_SATELLITE_PATH="$<TARGET_FILE:fluxBRIDGESatellite_01>"
    KR70_ONLINE_UI_PATH="$<TARGET_FILE:KR70OnlineUI>"
    KR70_OFFLINE_UI_PATH="$<TARGET_FILE:KR70OfflineUI>")
  add_dependencies(${name} fluxBRIDGESatellite_01 KR70OnlineUI KR70OfflineUI)
  kr70_warnings(${name})
endfunction()
