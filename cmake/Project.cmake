# km_library(<name> [DIRS dir...] [PUBLIC lib...] [PRIVATE lib...])
#   A static library from every .cpp below the current folder (or the given DIRS), leaving out
#   tests/, bench/, fuzz/ and isolation/ folders. Includes are written from the repository root.
function(km_library name)
  cmake_parse_arguments(A "" "" "DIRS;PUBLIC;PRIVATE" ${ARGN})
  if(NOT A_DIRS)
    set(A_DIRS .)
  endif()
  set(srcs)
  foreach(d ${A_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c)
    list(APPEND srcs ${found})
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/(tests|bench|fuzz|isolation)/")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC} PRIVATE ${A_PRIVATE})
endfunction()

# km_tests(<name> LABEL <label> [LIBS lib...])
#   One test executable from tests/*.cpp of the current folder, registered with CTest.
function(km_tests name)
  cmake_parse_arguments(A "" "LABEL" "LIBS" ${ARGN})
  if(NOT KM_BUILD_TESTS)
    return()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  # Every test program resolves names from a loopback-only table: no test sends a lookup off the machine.
  add_executable(${name} ${srcs} ${PROJECT_SOURCE_DIR}/platform/testing/isolation/LoopbackOnlyNames.cpp)
  target_link_libraries(${name} PRIVATE ${A_LIBS} pf_testing GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE KM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${A_LABEL} ENVIRONMENT "MESA_SHADER_CACHE_DISABLE=true;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp"
    DISCOVERY_TIMEOUT 60)
endfunction()
