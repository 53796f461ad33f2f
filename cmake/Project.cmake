# Shared build settings and helper functions for every area.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# Build speed: a compiler cache when one is installed (scripts/* point its base
# directory at the checkout, so a fresh clone on the same machine reuses it),
# and mold for the many test programs' links.
find_program(LM_CCACHE ccache)
if(LM_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${LM_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${LM_CCACHE})
endif()
# LM_SYNTAX_ONLY: every compile only checks its translation unit
# (-fsyntax-only: the front end's parsing, overload resolution, template
# instantiation and warnings; no code), and nothing is meant to link.
# scripts/gcc-check checks the whole tree with GCC this way, in about 60% of
# a GCC build's processor time. Its launcher leaves an empty object behind
# each check that passed, so a second check redoes only what changed;
# archives and links only touch their file.
option(LM_SYNTAX_ONLY "Only check every translation unit; build nothing" OFF)
if(LM_SYNTAX_ONLY)
  if(LM_PCH)
    message(FATAL_ERROR "LM_SYNTAX_ONLY makes no precompiled headers: leave LM_PCH off")
  endif()
  add_compile_options(-fsyntax-only)
  set(CMAKE_C_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/syntax-only-launcher.sh)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/syntax-only-launcher.sh)
  # Libraries and programs are empty files too: a target that waits for
  # another program (a test for the peer it starts) then still gets checked.
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_COMMAND> -E touch <TARGET>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_COMMAND> -E touch <TARGET>")
    set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_COMMAND> -E touch <TARGET>")
    set(CMAKE_${lang}_LINK_EXECUTABLE "<CMAKE_COMMAND> -E touch <TARGET>")
  endforeach()
endif()
find_program(LM_MOLD mold)
if(LM_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

set(LM_WARNINGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # rapidjson's member iterators compare through operator== and !=, which
  # C++20 also finds with their operands reversed; clang calls that ambiguous
  # although it picks the right operator.
  list(APPEND LM_WARNINGS -Wno-ambiguous-reversed-operator)
endif()
if(LM_WERROR)
  list(APPEND LM_WARNINGS -Werror)
endif()

if(LM_SANITIZE AND LM_TSAN)
  message(FATAL_ERROR "LM_SANITIZE and LM_TSAN are exclusive")
endif()
# Sanitizer builds keep line tables only (-g1): stack traces name files and
# lines, while objects, links and the cache stay a third smaller than with -g.
if(LM_SANITIZE OR LM_TSAN)
  set(CMAKE_C_FLAGS_DEBUG "-g1" CACHE STRING "" FORCE)
  set(CMAKE_CXX_FLAGS_DEBUG "-g1" CACHE STRING "" FORCE)
endif()
if(LM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Named from the build directory, where every compile runs, so that the
    # compiler cache keys it the same in every clone; its digest rebuilds
    # everything when it changes.
    set(ignorelist ${PROJECT_SOURCE_DIR}/cmake/sanitizer-ignorelist.txt)
    file(RELATIVE_PATH ignorelist_from_build ${PROJECT_BINARY_DIR} ${ignorelist})
    file(MD5 ${ignorelist} ignorelist_md5)
    string(SUBSTRING ${ignorelist_md5} 0 12 ignorelist_md5)
    add_compile_options(-fsanitize-ignorelist=${ignorelist_from_build}
                        -DLM_SANITIZER_IGNORELIST=${ignorelist_md5})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ignorelist})
  endif()
endif()
if(LM_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Sqlite.cmake)

# Precompiled headers (LM_PCH): the standard headers most sources include,
# parsed once per build and reused by every library, and the test framework
# with them for every test program. Sources include what they use either way.
# Measured with GCC 12 and the sanitizers on a busy host, loading the 75 MB
# (libraries) and 121 MB (tests) files cost more compiler time than parsing
# the headers a source includes (a test source 29-36 s of CPU with, 19-24 s
# without; a library batch 30-33 s with, 26-30 s without). With clang they
# pay: the whole AddressSanitizer tree took 1455 s of CPU with them against
# 1885 s without (side by side, no compiler cache), so scripts/test turns
# them on for its clang trees; -DLM_PCH=OFF builds without them. <filesystem> stays out: it declares std::quoted, which
# argument-dependent lookup would then prefer to the UI's own quoted().
option(LM_PCH "Precompile the standard headers and the test framework" OFF)
set(LM_STANDARD_HEADERS
    <algorithm> <any> <atomic> <chrono> <condition_variable> <cstddef> <cstdint>
    <cstdio> <cstdlib> <cstring> <deque> <fstream> <functional> <map>
    <memory> <mutex> <optional> <set> <string> <string_view> <thread> <utility>
    <vector>)
if(LM_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # A precompiled header records its headers' times, and clang refuses it
  # once a header is newer: a fresh clone's headers always are than one the
  # compiler cache hands back.
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()
if(LM_PCH)
  add_library(lm_standard_headers STATIC ${PROJECT_SOURCE_DIR}/cmake/StandardHeaders.cpp)
  target_compile_options(lm_standard_headers PRIVATE ${LM_WARNINGS})
  target_precompile_headers(lm_standard_headers PRIVATE ${LM_STANDARD_HEADERS})
endif()

# Unity builds: the sources of a target are compiled LM_UNITY_BATCH at a time,
# each batch one translation unit that includes them, so the project headers
# they share are parsed and their inline code compiled once per batch, not
# once per source. 0 or 1 compiles every source on its own.
#
# The batch files include the sources by their path from the repository root
# ("platform/core/Clock.cpp", found through the include root), not by an
# absolute path: the compiler cache then keys them the same in every clone.
# A source that cannot share a translation unit is listed after UNITY_SKIP.
set(LM_UNITY_BATCH 8 CACHE STRING "Sources per unity translation unit (0: no unity build)")
# A source's own classes may hold its file-local types; included into a
# batch, the source looks like a header to GCC, which would otherwise warn.
set(LM_UNITY_OPTIONS)
if(LM_UNITY_BATCH GREATER 1 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(LM_UNITY_OPTIONS -Wno-subobject-linkage)
endif()

# lm_unity_sources(<out-var> <target> <sources...> [UNITY_SKIP <sources...>]):
# writes the batch files of <target> and sets <out-var> to what to compile.
function(lm_unity_sources out target)
  cmake_parse_arguments(U "" "" "UNITY_SKIP" ${ARGN})
  set(sources ${U_UNPARSED_ARGUMENTS})
  if(LM_UNITY_BATCH LESS 2)
    set(${out} ${sources} PARENT_SCOPE)
    return()
  endif()
  set(skipped)
  foreach(src IN LISTS U_UNITY_SKIP)
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND skipped ${abs})
  endforeach()
  set(result)
  set(batch)
  set(batches)
  foreach(src IN LISTS sources)
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
    # Generated sources (under the build tree) and skipped ones stand alone.
    if(NOT abs MATCHES "\\.cpp$" OR rel MATCHES "^\\.\\." OR abs IN_LIST skipped
       OR abs MATCHES "^${PROJECT_BINARY_DIR}/")
      list(APPEND result ${src})
      continue()
    endif()
    string(APPEND batch "#include \"${rel}\"\n")
    list(APPEND batches_pending ${src})
    list(LENGTH batches_pending pending)
    if(pending EQUAL LM_UNITY_BATCH)
      list(APPEND batches "${batch}")
      set(batch)
      set(batches_pending)
    endif()
  endforeach()
  # A last batch of one source is compiled as that source.
  list(LENGTH batches_pending pending)
  if(pending EQUAL 1)
    list(APPEND result ${batches_pending})
  elseif(pending GREATER 1)
    list(APPEND batches "${batch}")
  endif()
  set(index 0)
  foreach(content IN LISTS batches)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity/batch${index}.cpp)
    # Rewritten only when the list changes, so a reconfigure rebuilds nothing.
    file(CONFIGURE OUTPUT ${file} CONTENT "// Generated: sources of ${target} compiled together.\n${content}")
    list(APPEND result ${file})
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# lm_library(<name> SOURCES ... [DEPS ...] [UNITY_SKIP ...] [NO_UNITY]): a
# static library of the project with the repository root as its include root
# ("platform/core/Clock.h"). NO_UNITY compiles every source on its own, for
# libraries whose sources each keep their own file-local names of the same
# spelling (the pages' kPageName, kTitle, kEventName).
function(lm_library name)
  cmake_parse_arguments(A "NO_UNITY" "" "SOURCES;DEPS;PRIVATE_DEPS;UNITY_SKIP" ${ARGN})
  if(A_NO_UNITY)
    set(sources ${A_SOURCES})
  else()
    lm_unity_sources(sources ${name} ${A_SOURCES} UNITY_SKIP ${A_UNITY_SKIP})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${LM_WARNINGS})
  target_compile_options(${name} PRIVATE ${LM_UNITY_OPTIONS})
  if(LM_PCH)
    target_precompile_headers(${name} REUSE_FROM lm_standard_headers)
  endif()
  target_link_libraries(${name} PUBLIC ${A_DEPS} Threads::Threads PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# lm_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [UNITY_SKIP ...]
# [PROCESS_PER_CASE]): one gtest binary, its sources compiled in unity batches
# like a library's. By default ctest runs the whole program as one test (named
# <name>; a failing case is named in its output, and
# `<name> --gtest_filter=Suite.Case` runs one case): starting a sanitized
# process costs about a second, which one process per case paid a thousand
# times. PROCESS_PER_CASE registers every case as its own ctest test
# (Suite.Case), for programs whose cases share process-wide state that a case
# cannot reset, such as the facade's one client per process.
#
# A test that needs files makes its own fresh directory with lmtest::TempDir
# (tests/support/TempDir.h, mkdtemp under the system's temporary folder);
# nothing here sets TEST_TMPDIR.
#
# A ThreadSanitizer build (LM_TSAN) only checks the tests labelled "tsan": the
# others are neither built by default nor registered, and the target
# lm_tsan_tests builds exactly the tsan-labelled programs and what they link.
if(LM_TSAN)
  add_custom_target(lm_tsan_tests)
  # Compiled once, linked into every checked program.
  add_library(lm_tsan_suppressions OBJECT ${PROJECT_SOURCE_DIR}/tests/support/TsanSuppressions.cpp)
endif()
# Test slots: scripts/test runs ctest with two slots per core. A compiled
# test program keeps its core busy and takes two (LM_PROGRAM_SLOTS); a piped
# session of the running app takes the default one: it waits on the app's
# real-time pacing (a poll every 100 ms, animations, `wait`) most of its run
# (14 s of CPU in 88 s), so two of them share a core.
set(LM_PROGRAM_SLOTS 2)
# A piped session's time limit only catches a hang: on two cores with the
# other cores busy a session runs for several times its time alone (one of
# 80 s alone ran past 180 s there), so a verdict never comes from the limit.
set(LM_SESSION_TIMEOUT 600)

function(lm_test name)
  cmake_parse_arguments(A "PROCESS_PER_CASE" "" "SOURCES;DEPS;LABELS;UNITY_SKIP" ${ARGN})
  lm_unity_sources(sources ${name} ${A_SOURCES} UNITY_SKIP ${A_UNITY_SKIP})
  if(LM_TSAN AND NOT "tsan" IN_LIST A_LABELS)
    add_executable(${name} EXCLUDE_FROM_ALL ${sources})
  else()
    add_executable(${name} ${sources})
  endif()
  target_compile_options(${name} PRIVATE ${LM_WARNINGS})
  target_compile_options(${name} PRIVATE ${LM_UNITY_OPTIONS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} lm_testsupport GTest::gtest GTest::gmock)
  if(LM_PCH)
    target_precompile_headers(${name} REUSE_FROM lm_testsupport)
  endif()
  if(LM_TSAN)
    if(NOT "tsan" IN_LIST A_LABELS)
      return()
    endif()
    target_link_libraries(${name} PRIVATE lm_tsan_suppressions)
    add_dependencies(lm_tsan_tests ${name})
  endif()
  # A checked tree's programs are empty files: nothing to list or run.
  if(LM_SYNTAX_ONLY)
    return()
  endif()
  if(NOT A_PROCESS_PER_CASE)
    add_test(NAME ${name} COMMAND ${name})
    # A whole program under a sanitizer on a small machine: several minutes.
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" TIMEOUT 900 PROCESSORS ${LM_PROGRAM_SLOTS})
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS
    PROPERTIES TIMEOUT 300)
  # Labels are set after discovery: a list of several labels does not survive
  # the PROPERTIES pass-through of gtest_discover_tests.
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${labels_file}
       "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${A_LABELS}\" PROCESSORS ${LM_PROGRAM_SLOTS})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()

# lm_bench(<name> SOURCES ... [DEPS ...]): a benchmark binary; it prints its own
# figures as "BENCH <name> <value> <unit>" lines on standard output and exits
# non-zero on any error. With the tests it is also a test (named <name>,
# label "bench") run in its short mode (bench/BenchMode.h): one small round
# of each measurement, so that a benchmark that breaks fails the test command;
# nothing checks a short run's figures. A ThreadSanitizer build leaves the
# benchmarks out, as it does every test not labelled "tsan".
function(lm_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(LM_TSAN)
    add_executable(${name} EXCLUDE_FROM_ALL ${A_SOURCES})
  else()
    add_executable(${name} ${A_SOURCES})
  endif()
  target_compile_options(${name} PRIVATE ${LM_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/benchbin)
  if(LM_BUILD_TESTS AND NOT LM_TSAN)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS bench ENVIRONMENT LM_BENCH_SHORT=1 TIMEOUT 900
                         PROCESSORS ${LM_PROGRAM_SLOTS})
  endif()
endfunction()
