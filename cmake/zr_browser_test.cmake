# zr_add_browser_test(NAME <name> SCRIPT <file.test.mjs> [ENV <VAR=value>...] [TIMEOUT <seconds>])
# One browser test file (Node's test runner, driving Debian's chromium through playwright-core),
# registered with CTest under the label `browser` as browser.<name>. The test gets, through its
# environment: ZR_PROGRAM (the zavel-remote program), ZR_TESTSERVER (tools/zr-testserver),
# ZR_CHROMIUM, and ZR_ARTIFACTS_DIR (build/<tree>/artifacts/browser/<name>: screenshots, logs).
# A missing node or chromium fails in CI (CI set) and is reported as skipped elsewhere.
find_program(ZR_NODE node)
find_program(ZR_CHROMIUM chromium)
set(ZR_BROWSER_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR}/../apps/desktop/web/tests)
get_filename_component(ZR_BROWSER_TESTS_DIR ${ZR_BROWSER_TESTS_DIR} ABSOLUTE)

function(zr_add_browser_test)
  cmake_parse_arguments(B "" "NAME;SCRIPT;TIMEOUT" "ENV" ${ARGN})
  if(ZR_FUZZ)
    return()
  endif()
  if(NOT B_TIMEOUT)
    set(B_TIMEOUT 180)
  endif()
  if(NOT IS_ABSOLUTE ${B_SCRIPT})
    set(B_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/${B_SCRIPT})
  endif()
  set(artifacts ${CMAKE_BINARY_DIR}/artifacts/browser/${B_NAME})
  set(env
    "ZR_ARTIFACTS_DIR=${artifacts}"
    "ZR_PROGRAM=$<$<TARGET_EXISTS:zavel-remote>:$<TARGET_FILE:zavel-remote>>"
    "ZR_TESTSERVER=$<$<TARGET_EXISTS:zr-testserver>:$<TARGET_FILE:zr-testserver>>"
    ${B_ENV})
  if(ZR_CHROMIUM)
    list(APPEND env "ZR_CHROMIUM=${ZR_CHROMIUM}")
  endif()

  if(ZR_NODE)
    add_test(NAME browser.${B_NAME}
      COMMAND ${ZR_NODE} ${ZR_BROWSER_TESTS_DIR}/support/run-browser-test.mjs ${B_SCRIPT})
  else()
    add_test(NAME browser.${B_NAME}
      COMMAND ${CMAKE_COMMAND} -DWHAT=node -P ${ZR_BROWSER_TESTS_DIR}/support/missing-tool.cmake)
  endif()
  set_tests_properties(browser.${B_NAME} PROPERTIES
    LABELS browser
    TIMEOUT ${B_TIMEOUT}
    ENVIRONMENT "${env}"
    SKIP_RETURN_CODE 77
    SKIP_REGULAR_EXPRESSION "^SKIP: ")
endfunction()
