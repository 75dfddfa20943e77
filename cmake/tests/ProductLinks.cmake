# cmake -DKM_WORK_DIR=<folder> -DKM_GENERATOR=<generator> -DKM_CXX=<compiler> -P ProductLinks.cmake
# Configures the small tree in product_links/ twice: its product program linking a test-only library through the
# library beneath it must fail with a message naming the program and the library; without that link it configures.
foreach(links ON OFF)
  set(build ${KM_WORK_DIR}/product_links_${links})
  file(REMOVE_RECURSE ${build})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/product_links -B ${build}
                          -G ${KM_GENERATOR} -DCMAKE_CXX_COMPILER=${KM_CXX} -DKM_MIDDLE_LINKS_TESTS=${links}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(expected "product_program must not link fake_testing: a product program links no library of the tests")
  # CMake wraps its messages: the words are compared with the line breaks taken out.
  string(REGEX REPLACE "[ \n]+" " " words "${err}")
  string(FIND "${words}" "${expected}" found)
  if(links AND (result EQUAL 0 OR found EQUAL -1))
    message(FATAL_ERROR "a product program linking a test-only library configured (result ${result}):\n${err}")
  endif()
  if(NOT links AND NOT result EQUAL 0)
    message(FATAL_ERROR "a product program without test-only libraries failed to configure:\n${err}")
  endif()
endforeach()
