# Build helpers shared by every folder.
#
# zyfor_library(<name> [DEPS targets...] [PRIVATE_DEPS targets...])
#   One static library zyfor_<name> from every .cpp below the calling folder.
# zyfor_test(<name> [DEPS targets...])
#   One GoogleTest executable tests_<name> from every .cpp in tests/<name>/ and below, each
#   test labelled <name>. The ThreadSanitizer build picks whole folders (ZYFOR_TEST_FOLDERS).
# zyfor_bench(<name> [DEPS targets...])
#   One Google Benchmark executable bench_<name> from bench/<name>/*.cpp.

set(ZYFOR_WARNINGS -Wall -Wextra)

function(zyfor_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(zyfor_${name} STATIC ${sources})
    target_include_directories(zyfor_${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_options(zyfor_${name} PRIVATE ${ZYFOR_WARNINGS})
    target_link_libraries(zyfor_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    # Headers only so far.
    add_library(zyfor_${name} INTERFACE)
    target_include_directories(zyfor_${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(zyfor_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

function(zyfor_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(tests_${name} ${sources} ${CMAKE_SOURCE_DIR}/tests/TestProcess.cpp)
  target_compile_options(tests_${name} PRIVATE ${ZYFOR_WARNINGS})
  target_include_directories(tests_${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(tests_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(tests_${name} PRIVATE ZYFOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                   ZYFOR_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  gtest_discover_tests(tests_${name} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES LABELS ${name} TIMEOUT 300)
endfunction()

function(zyfor_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(bench_${name} ${sources})
  target_compile_options(bench_${name} PRIVATE ${ZYFOR_WARNINGS})
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
