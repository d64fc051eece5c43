# The gtest programs' tests registered with CTest: one CTest test per gtest
# test, or, with QUORV_TEST_PER_SUITE (the sanitizer tree's default), one per
# gtest suite, which runs every test of the suite in one process.
#
# A sanitized program's start is dear: the sanitizers map their shadow
# memory, the loader binds millions of relocations of their data, and the
# leak check reads the whole heap at the end, about 0.1 CPU-s a process
# against a few milliseconds in the normal tree, for tests that mostly take
# less. A suite's tests share a fixture type and usually their models, and
# every test's own result still shows: in the suite's output, and in the
# JUnit file that each suite writes (tests/results/PROGRAM-SUITE.xml in the
# build tree).
#
# A suite's test is named PROGRAM:SUITE.* (suites of one name live in more
# than one program).
#
# quorv_discover_tests(TARGET [TEST_FILTER FILTER] [WORKING_DIRECTORY DIR]
#                      [DISCOVERY_TIMEOUT SECONDS] [PROPERTIES NAME VALUE ...])
# takes the arguments of gtest_discover_tests that the tests use. A
# TEST_FILTER names whole suites ("Suite.*", or "-Suite.*" to leave them
# out): each suite runs as the filter lists it.
option(QUORV_TEST_PER_SUITE "one CTest test per gtest suite" ${QUORV_SANITIZE})

function(quorv_discover_tests target)
  if(NOT QUORV_TEST_PER_SUITE)
    gtest_discover_tests(${target} ${ARGN})
    return()
  endif()
  cmake_parse_arguments(arg "" "TEST_FILTER;WORKING_DIRECTORY;DISCOVERY_TIMEOUT" "PROPERTIES"
                        ${ARGN})
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 60)
  endif()
  # A program may be listed more than once, with filters that part its
  # suites.
  get_property(calls TARGET ${target} PROPERTY QUORV_SUITE_LISTS)
  if(NOT calls)
    set(calls 0)
  endif()
  math(EXPR next "${calls} + 1")
  set_property(TARGET ${target} PROPERTY QUORV_SUITE_LISTS ${next})
  set(results ${CMAKE_BINARY_DIR}/tests/results)
  file(MAKE_DIRECTORY ${results})
  # The properties as bracket arguments, so that values keep their = and ;.
  set(properties "")
  foreach(word IN LISTS arg_PROPERTIES)
    string(APPEND properties " [==[${word}]==]")
  endforeach()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}[${calls}]_suites.cmake)
  # Read by ctest as it starts: the program lists its suites then, as
  # built.
  file(GENERATE OUTPUT ${script} CONTENT "\
set(program [==[$<TARGET_FILE:${target}>]==])
set(filter [==[${arg_TEST_FILTER}]==])
set(listing \"\")
if(filter)
  set(listing \"--gtest_filter=\${filter}\")
endif()
execute_process(COMMAND \"\${program}\" --gtest_list_tests \${listing}
  WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==] TIMEOUT ${arg_DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
  return()
endif()
string(REPLACE \"\\n\" \";\" lines \"\${out}\")
foreach(line IN LISTS lines)
  if(NOT line MATCHES \"^([^ #][^ ]*)\\\\.( |$)\")
    continue()
  endif()
  set(suite \"\${CMAKE_MATCH_1}\")
  set(run \"\${suite}.*\")
  if(filter MATCHES \"^-\")
    set(run \"\${run}\${filter}\")
  endif()
  string(REGEX REPLACE \"[^A-Za-z0-9_]\" \"_\" file \"\${suite}\")
  add_test(\"${target}:\${suite}.*\" \"\${program}\" \"--gtest_filter=\${run}\"
    \"--gtest_output=xml:${results}/${target}-\${file}.xml\")
  set_tests_properties(\"${target}:\${suite}.*\" PROPERTIES
    WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==]${properties})
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
