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
find_program(LM_MOLD mold)
if(LM_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

set(LM_WARNINGS -Wall -Wextra)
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
endif()
if(LM_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# lm_library(<name> SOURCES ... [DEPS ...]): a static library of the project with
# the repository root as its include root ("platform/core/Clock.h").
function(lm_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${LM_WARNINGS})
  target_link_libraries(${name} PUBLIC ${A_DEPS} Threads::Threads PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# lm_test(<name> SOURCES ... [DEPS ...] [LABELS ...]): one gtest binary; each
# test case runs as its own ctest process. A test that needs files makes its
# own fresh directory with lmtest::TempDir (tests/support/TempDir.h, mkdtemp
# under the system's temporary folder); nothing here sets TEST_TMPDIR.
function(lm_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${LM_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} lm_testsupport GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS
    PROPERTIES TIMEOUT 300)
  # Labels are set after discovery: a list of several labels does not survive
  # the PROPERTIES pass-through of gtest_discover_tests.
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${labels_file}
       "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${A_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()

# lm_bench(<name> SOURCES ... [DEPS ...]): a benchmark binary; it prints its own
# figures as "BENCH <name> <value> <unit>" lines on standard output.
function(lm_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${LM_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/benchbin)
endfunction()
