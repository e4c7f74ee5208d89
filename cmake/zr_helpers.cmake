# zr_add_test(NAME <target> LABELS <labels...> SOURCES <files...> LIBS <targets...>)
# One GoogleTest binary; each test case becomes its own CTest test so ctest -j spreads them.
include(GoogleTest)

function(zr_add_test)
  cmake_parse_arguments(T "" "NAME" "LABELS;SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(ZR_FUZZ)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT 120 ${T_PROPERTIES})
endfunction()

# Libraries the single benchmark binary and the fuzz targets link: modules add theirs here.
function(zr_bench_libraries)
  set_property(GLOBAL APPEND PROPERTY ZR_BENCH_LIBS ${ARGN})
endfunction()
function(zr_fuzz_libraries)
  set_property(GLOBAL APPEND PROPERTY ZR_FUZZ_LIBS ${ARGN})
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/zr_browser_test.cmake)
