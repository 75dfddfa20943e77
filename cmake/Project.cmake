# The standard headers most files include, precompiled once per library and test program (KM_PCH): under clang,
# parsing them was a third of a file's compile time. Only standard and GoogleTest headers go in, never the project's
# own, so a library reaches no header of the ones above it.
set(KM_PCH_HEADERS <algorithm> <atomic> <cmath> <condition_variable> <cstddef> <cstdint> <cstdlib> <deque>
    <functional> <initializer_list> <limits> <map> <memory> <mutex> <optional> <string> <string_view> <thread>
    <utility> <variant> <vector>)

# km_precompile(<target> [TEST])
#   Gives the target the precompiled standard headers; TEST adds GoogleTest's.
function(km_precompile name)
  cmake_parse_arguments(P "TEST" "" "" ${ARGN})
  if(NOT KM_PCH)
    return()
  endif()
  set(headers ${KM_PCH_HEADERS})
  if(P_TEST)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  # C++ files only (a library may hold C files too); a header's closing bracket is written $<ANGLE-R> inside the
  # condition.
  set(cxx_only)
  foreach(header ${headers})
    string(REPLACE ">" "$<ANGLE-R>" header "${header}")
    list(APPEND cxx_only "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
  target_precompile_headers(${name} PRIVATE ${cxx_only})
endfunction()

# km_library(<name> [TEST_ONLY] [DIRS dir...] [PUBLIC lib...] [PRIVATE lib...])
#   A static library from every .cpp below the current folder (or the given DIRS), leaving out
#   tests/, bench/, fuzz/, isolation/ and tools/ folders. Includes are written from the repository root.
#   TEST_ONLY marks a library of the tests (fakes, fixtures, drivers): no program of the product links it
#   (km_product).
function(km_library name)
  cmake_parse_arguments(A "TEST_ONLY" "" "DIRS;PUBLIC;PRIVATE" ${ARGN})
  if(NOT A_DIRS)
    set(A_DIRS .)
  endif()
  set(srcs)
  foreach(d ${A_DIRS})
    # Paths relative to the folder, so that where the checkout lies (a folder named bench/ or tests/ above it) leaves
    # out nothing.
    file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c)
    list(FILTER found EXCLUDE REGEX "(^|/)(tests|bench|fuzz|isolation|tools)/")
    list(TRANSFORM found PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    list(APPEND srcs ${found})
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC} PRIVATE ${A_PRIVATE})
  if(A_TEST_ONLY)
    set_property(TARGET ${name} PROPERTY KM_TEST_ONLY ON)
  endif()
  km_precompile(${name})
endfunction()

# The LeakSanitizer settings of every test process CTest starts (scripts/test sets the same for what it runs itself).
# intercept_tls_get_addr=0: clang-16's runtime finds the bounds of a thread-local block that a library loaded at run
# time gets from the allocator by reading the 16 bytes before it as glibc's old block header whenever the block
# starts 16 bytes into a page. There lies the allocator's own chunk header instead: its allocation stack number is
# taken for the block's address, and the leak check at exit dies on it ("Tracer caught signal 11: addr=0x1300") after
# every test has passed. Such blocks are GnuTLS's (FFmpeg loads it), which its destructor allocates on the main thread
# at exit, and LLVM's (Mesa loads it), on every thread that compiles shaders; where they land varies from run to run.
# Without that tracking the blocks are still scanned: they are heap blocks that glibc's table in each thread's
# descriptor points to, and the check scans the descriptor with the thread's static TLS.
set(KM_LSAN_OPTIONS "suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:intercept_tls_get_addr=0")

# Mesa's shader cache in the test processes CTest starts: on, in a folder of the build tree that they all share.
# Mesa's software renderer compiles every shader to machine code, and without the cache every process compiled each
# of its shaders again for each of its contexts: a colour filter test of media_tests took 13 s of processor time
# with it off, 3 s with it on. The programs of the product keep it off (their main() sets
# MESA_SHADER_CACHE_DISABLE=true, and the platform's GL display does when nothing set it), and so do the GL
# platform's own tests, which check that.
set(KM_TEST_SHADER_CACHE_ENV MESA_SHADER_CACHE_DISABLE=false MESA_SHADER_CACHE_DIR=${PROJECT_BINARY_DIR}/test-shader-cache)

# km_test_settings(<test> <seconds>)
#   CTest's limit for a registered test, which the test is told too (KM_TEST_TIMEOUT): its waits reach it
#   (pf::realTimeSafetyLimit), so that a slow machine makes a test slow and only a hang fails it. And where a failed
#   test keeps the pictures and logs that show what it saw (KM_TEST_KEEP, pf::keptFilesFolder()): Testing/kept of the
#   build folder, which outlives the run's temporary folder.
# CTest's limit for a test case run as a process of its own (EACH_CASE), which it is told as a shard is.
set(KM_TEST_CASE_TIMEOUT 1500)

function(km_test_settings test seconds)
  set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT KM_TEST_TIMEOUT=${seconds}
               KM_TEST_KEEP=${PROJECT_BINARY_DIR}/Testing/kept)
endfunction()

# The X server of a test program that needs a display (DISPLAY in km_register_tests): xvfb-run's own, one for each
# process, on a screen high enough for the window at scale 2 (1136 pixels; xvfb-run's default screen is 1024 high).
find_program(KM_XVFB_RUN xvfb-run)
set(KM_XVFB_COMMAND ${KM_XVFB_RUN} -a -s "-screen 0 1280x1400x24")

# km_register_tests(<program> <label> [EACH_CASE] [COST seconds] [SHADER_CACHE_OFF] [DISPLAY])
#   Registers a test program with CTest: with KM_TEST_EACH_CASE, every test case as a process of its own (CTest can
#   then pick cases by name); otherwise the program in KM_TEST_SHARDS shards, each a process running its share of
#   the cases one after another. The shards spare the start-up and leak check of a sanitized process per case,
#   which cost more than most cases themselves. SHADER_CACHE_OFF: the program runs with Mesa's shader cache off,
#   as the product does. DISPLAY: the program needs an X display; each shard runs under xvfb-run on an X server of
#   its own, and such a program is sharded in either mode (nothing registered without xvfb-run).
function(km_register_tests name label)
  cmake_parse_arguments(R "EACH_CASE;SHADER_CACHE_OFF;DISPLAY" "COST" "" ${ARGN})
  set(env ${KM_TEST_SHADER_CACHE_ENV})
  # A process per case keeps the cache off (gtest_discover_tests takes one variable per property), and so does the
  # ThreadSanitizer build (the cache's writer thread is Mesa's, which that runtime does not see into).
  if(R_SHADER_CACHE_OFF OR KM_TEST_EACH_CASE OR R_EACH_CASE OR KM_TSAN)
    set(env MESA_SHADER_CACHE_DISABLE=true)
  endif()
  set(lsan "LSAN_OPTIONS=set:${KM_LSAN_OPTIONS}")
  set(command ${name})
  if(R_DISPLAY)
    if(NOT KM_XVFB_RUN)
      message(STATUS "xvfb-run not found: ${name} is not registered (scripts/install-deps installs xvfb)")
      return()
    endif()
    set(command ${KM_XVFB_COMMAND} $<TARGET_FILE:${name}>)
  elseif(KM_TEST_EACH_CASE OR R_EACH_CASE)
    # Each case's process is told its limit and where a failure keeps its files as a shard is (km_test_settings),
    # through env(1) before the program: the properties take one variable each, and these two would be a third and a
    # fourth (a list value would be split into property names on the way to CTest).
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
      env KM_TEST_TIMEOUT=${KM_TEST_CASE_TIMEOUT} KM_TEST_KEEP=${PROJECT_BINARY_DIR}/Testing/kept)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${label} ENVIRONMENT ${env} ENVIRONMENT_MODIFICATION ${lsan} TIMEOUT ${KM_TEST_CASE_TIMEOUT}
      DISCOVERY_TIMEOUT 60)
    return()
  endif()
  math(EXPR last "${KM_TEST_SHARDS} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${name}/${i} COMMAND ${command} --gtest_brief=1)
    set_tests_properties(${name}/${i} PROPERTIES LABELS ${label}
      ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${KM_TEST_SHARDS};GTEST_SHARD_INDEX=${i}"
      ENVIRONMENT_MODIFICATION ${lsan})
    km_test_settings(${name}/${i} 1800)
    if(R_COST)
      set_tests_properties(${name}/${i} PROPERTIES COST ${R_COST})
    endif()
  endforeach()
endfunction()

# km_tests(<name> LABEL <label> [LIBS lib...] [EACH_CASE] [COST seconds] [SHADER_CACHE_OFF] [DISPLAY])
#   One test executable from tests/*.cpp of the current folder, registered with CTest. EACH_CASE: its cases always
#   run in processes of their own (tests of process-wide state that a case leaves behind for the next). COST: about
#   how long one shard runs; a parallel CTest without timings of an earlier run (a fresh clone) starts the costliest
#   first, so the long programs do not come last and leave the other cores idle. SHADER_CACHE_OFF and DISPLAY: as in
#   km_register_tests.
function(km_tests name)
  cmake_parse_arguments(A "EACH_CASE;SHADER_CACHE_OFF;DISPLAY" "LABEL;COST" "LIBS" ${ARGN})
  if(NOT KM_BUILD_TESTS)
    return()
  endif()
  # The ThreadSanitizer build runs the threaded layers' tests only.
  if(KM_TSAN AND NOT name IN_LIST KM_TSAN_TESTS)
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
  km_precompile(${name} TEST)
  # A position-independent test program carries two million relocations under the sanitizers, and applying them
  # took half of the start-up of every test process; a fixed-address one has none.
  target_link_options(${name} PRIVATE -no-pie)
  set(flags)
  foreach(flag SHADER_CACHE_OFF DISPLAY)
    if(A_${flag})
      list(APPEND flags ${flag})
    endif()
  endforeach()
  if(A_EACH_CASE)
    km_register_tests(${name} ${A_LABEL} EACH_CASE ${flags})
  else()
    km_register_tests(${name} ${A_LABEL} COST ${A_COST} ${flags})
  endif()
endfunction()

# The libraries above the codecs, the client core and the HTTP layer: those three link none of them.
set(KM_ABOVE_CORE pf_graphics pf_ui pf_av pf_av_ffmpeg pf_gl widgets_image app_globals widgets_views media widgets
    app_shell feed social
    sdk_analytics sdk_qq sdk_cloud sdk_social)

# pf_forbid_link(<target> <library>...)
#   Fails configuration when <target> reaches one of the libraries, directly or through what it links. The check
#   runs once every folder is configured, so links added later count too.
function(pf_forbid_link target)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _pf_forbid_link_check [[${target}]] ${ARGN})")
endfunction()

function(_pf_forbid_link_collect lib out_var)
  set(seen ${${out_var}})
  string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
  if(NOT TARGET ${lib} OR lib IN_LIST seen)
    return()
  endif()
  list(APPEND seen ${lib})
  get_target_property(type ${lib} TYPE)
  set(deps)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${lib} LINK_LIBRARIES)
    if(direct)
      list(APPEND deps ${direct})
    endif()
  endif()
  get_target_property(iface ${lib} INTERFACE_LINK_LIBRARIES)
  if(iface)
    list(APPEND deps ${iface})
  endif()
  foreach(dep ${deps})
    _pf_forbid_link_collect(${dep} seen)
  endforeach()
  set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

function(_pf_forbid_link_check target)
  set(reached)
  _pf_forbid_link_collect(${target} reached)
  foreach(lib ${ARGN})
    if(lib IN_LIST reached)
      message(FATAL_ERROR "${target} must not link ${lib}: libraries link only the ones beneath them")
    endif()
  endforeach()
endfunction()

# km_product(<target>)
#   Marks a program that is run as a product (the app, the demo's server): configuration fails when it reaches a
#   test-only library (km_library TEST_ONLY) or GoogleTest, directly or through what it links. Checked once every
#   folder is configured, like pf_forbid_link.
function(km_product target)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _km_product_check [[${target}]])")
endfunction()

function(_km_product_check target)
  set(reached)
  _pf_forbid_link_collect(${target} reached)
  list(REMOVE_ITEM reached ${target})
  foreach(lib ${reached})
    set(test_only OFF)
    if(lib MATCHES "^GTest::")
      set(test_only ON)
    else()
      get_target_property(test_only ${lib} KM_TEST_ONLY)
    endif()
    if(test_only)
      message(FATAL_ERROR "${target} must not link ${lib}: a product program links no library of the tests")
    endif()
  endforeach()
endfunction()

# pf_forbid_include(<folder>...)
#   Fails configuration when a file below the current folder includes a header of one of the folders (includes are
#   written from the repository root): a library includes nothing of the ones above it.
function(pf_forbid_include)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  foreach(folder ${ARGN})
    foreach(file ${files})
      file(STRINGS ${file} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]${folder}/")
      if(hits)
        file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${file})
        message(FATAL_ERROR "${shown} must not include ${folder}/: libraries include only the ones beneath them")
      endif()
    endforeach()
  endforeach()
endfunction()

# km_unity_apart(<list file>)
#   Compiles the files the list names (one path from the repository root a line) each on its own in a unity build,
#   in every folder that could build them.
function(km_unity_apart list)
  # An edit of the list configures the build again.
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  file(STRINGS ${list} apart REGEX "^[^#]")
  list(TRANSFORM apart PREPEND ${PROJECT_SOURCE_DIR}/)
  set(dirs ${PROJECT_SOURCE_DIR})
  set(todo ${PROJECT_SOURCE_DIR})
  while(todo)
    list(POP_FRONT todo dir)
    get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subs})
    list(APPEND todo ${subs})
  endwhile()
  set_source_files_properties(${apart} DIRECTORY ${dirs} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
