# Our own code's warnings, shown in every build; third-party headers come in
# as system headers. They are errors only in the project's own test build
# (scripts/test, and so CI): a compiler that warns wrongly at some
# optimisation level must not fail the build of a user or a packager.
option(KORVEL_WARNINGS_AS_ERRORS "Make the warnings of the project's own code errors (scripts/test)" OFF)
set(KORVEL_WARNINGS -Wall -Wextra)
if(KORVEL_WARNINGS_AS_ERRORS)
  list(APPEND KORVEL_WARNINGS -Werror)
endif()
# In a unit of several sources, a type of one source's anonymous namespace used
# in a type of another reads to GCC as a header's type using it.
if(KORVEL_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND KORVEL_WARNINGS -Wno-subobject-linkage)
endif()

# korvel_library(name SOURCES... DEPS... PRIVATE_DEPS...) : a static library of our own code.
function(korvel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${KORVEL_WARNINGS})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# The tests' flags: cases are designated initialisers that name only the
# members they set, and fixture files are found from the source folder,
# wherever the build runs.
set(KORVEL_TEST_WARNINGS ${KORVEL_WARNINGS} -Wno-missing-field-initializers)
set(KORVEL_TEST_DEFINITIONS KORVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# korvel_test(name SOURCES... DEPS...) : a GoogleTest executable registered with ctest.
function(korvel_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${KORVEL_TEST_WARNINGS})
  target_compile_definitions(${name} PRIVATE ${KORVEL_TEST_DEFINITIONS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KORVEL_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()
