# Test sources compiled in batches, several files in one compiler run. Most
# of what a test source costs to compile is not its own: the precompiled
# header read, and the test framework's templates instantiated and emitted
# again for every file. In one batch they are paid once: a folder's tests
# compile in about half the processor time (tests/README.md).
#
# Each source keeps the scope of its own file: it is included inside a
# namespace of its own (quorv_unity_N), so that the helpers that files keep
# in their anonymous namespaces under the same names (kInf, Lp, solve, ...)
# stay apart, as when each file is compiled alone. What a source includes is
# included first, at file scope, in the order met (a header beside the
# source by its path); the source's own includes then find the headers read.
# A source that cannot stand inside a namespace of its own is compiled
# alone: one that declares a routine of the library that no header declares,
# that defines members of a class declared at file scope, or whose include
# follows a definition that changes the header. It says so with the source
# property QUORV_TEST_ALONE.
#
# quorv_test_unity(TARGET [PLAIN]): the target's C++ sources, but for the
# ones alone, replaced by batch files of about QUORV_TEST_UNITY_BYTES of
# source each. PLAIN batches include the files as they are, for tests that
# reopen the namespaces of the code they test: the names in their anonymous
# namespaces must then differ across the program. Batches name the files
# from the top of the tree, which the target then has on its include path:
# the compiler cache, which takes paths below its base folder as relative,
# serves every checkout alike.
set(QUORV_TEST_UNITY ON CACHE BOOL "compile the test programs' sources in batches")
set(QUORV_TEST_UNITY_BYTES 100000 CACHE STRING "source bytes in one batch of test sources")

# The include lines of a source, to be read at file scope before it.
function(quorv_test_unity_includes source out)
  get_filename_component(dir ${source} DIRECTORY)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  set(found "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      if(EXISTS ${dir}/${CMAKE_MATCH_1})
        file(RELATIVE_PATH path ${CMAKE_SOURCE_DIR} ${dir}/${CMAKE_MATCH_1})
        list(APPEND found "#include \"${path}\"")
      else()
        list(APPEND found "#include \"${CMAKE_MATCH_1}\"")
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      list(APPEND found "#include <${CMAKE_MATCH_1}>")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Writes batch INDEX of TARGET (only when its text changes) into OUT.
function(quorv_test_unity_batch target index plain sources out)
  set(includes "")
  set(body "")
  set(n 0)
  foreach(source IN LISTS sources)
    math(EXPR n "${n} + 1")
    file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${source})
    if(plain)
      string(APPEND body "#include \"${name}\"\n")
    else()
      quorv_test_unity_includes(${source} found)
      list(APPEND includes ${found})
      string(APPEND body
        "namespace quorv_unity_${n} {\n#include \"${name}\"\n}  // namespace quorv_unity_${n}\n")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES includes)
  list(JOIN includes "\n" head)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp)
  file(CONFIGURE OUTPUT ${file} CONTENT
    "// A batch of the test sources of ${target} (tests/test_unity.cmake).\n${head}\n\n${body}"
    @ONLY)
  set(${out} ${file} PARENT_SCOPE)
endfunction()

function(quorv_test_unity target)
  if(NOT QUORV_TEST_UNITY)
    return()
  endif()
  set(plain OFF)
  if("PLAIN" IN_LIST ARGN)
    set(plain ON)
  endif()
  get_target_property(sources ${target} SOURCES)
  set(kept "")
  set(batch "")
  set(bytes 0)
  set(index 0)
  foreach(entry IN LISTS sources)
    # Objects, C sources and the files alone stay as they are.
    if(entry MATCHES "^\\$<" OR NOT entry MATCHES "\\.cpp$")
      list(APPEND kept ${entry})
      continue()
    endif()
    get_filename_component(source ${entry} ABSOLUTE)
    get_source_file_property(alone ${source} QUORV_TEST_ALONE)
    if(alone)
      list(APPEND kept ${source})
      continue()
    endif()
    file(SIZE ${source} size)
    math(EXPR next "${bytes} + ${size}")
    if(batch AND next GREATER QUORV_TEST_UNITY_BYTES)
      quorv_test_unity_batch(${target} ${index} ${plain} "${batch}" file)
      list(APPEND kept ${file})
      math(EXPR index "${index} + 1")
      set(batch "")
      set(next ${size})
    endif()
    list(APPEND batch ${source})
    set(bytes ${next})
  endforeach()
  if(batch)
    quorv_test_unity_batch(${target} ${index} ${plain} "${batch}" file)
    list(APPEND kept ${file})
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()
