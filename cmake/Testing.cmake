# Every ctest entry has a timeout of its own, so that no test can hang the run.
#
# A registration names the seconds the test may take in an optimised native build on a busy
# machine with two cores, a few times what it takes there. A build that runs it slower scales
# that up (the sanitizers, Wine, QEMU) and adds what it spends before the test starts: under
# Wine the first program of a build creates the Wine prefix, and every test that starts
# meanwhile waits for it. BQX_TEST_TIMEOUT_MAX caps every timeout (scripts/mutants sets it, so
# that a check that hangs on a mutant costs little).
set(BQX_TEST_TIMEOUT_MAX 0 CACHE STRING "Upper bound of every test's timeout in seconds (0: none)")

set(bqx_test_time_scale 1)
set(bqx_test_start_allowance 0)
if(BQX_SANITIZE)
  math(EXPR bqx_test_time_scale "${bqx_test_time_scale} * 4")
endif()
if(CMAKE_CROSSCOMPILING AND WIN32)
  math(EXPR bqx_test_time_scale "${bqx_test_time_scale} * 3")
  set(bqx_test_start_allowance 240)
endif()
if(CMAKE_SYSTEM_NAME STREQUAL "Generic")
  math(EXPR bqx_test_time_scale "${bqx_test_time_scale} * 5")
endif()

# bqx_test_timeout(test seconds): the test's timeout, scaled for this build and capped.
function(bqx_test_timeout test seconds)
  if(NOT seconds MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "bqx_test_timeout(${test}): '${seconds}' is not a whole number of seconds")
  endif()
  math(EXPR timeout "${seconds} * ${bqx_test_time_scale} + ${bqx_test_start_allowance}")
  if(BQX_TEST_TIMEOUT_MAX GREATER 0 AND timeout GREATER BQX_TEST_TIMEOUT_MAX)
    set(timeout ${BQX_TEST_TIMEOUT_MAX})
  endif()
  set_tests_properties(${test} PROPERTIES TIMEOUT ${timeout})
endfunction()

# bqx_check_test_timeouts(): one more ctest entry, which fails when any entry of this build,
# itself included, has no timeout. Registered once, at the top, after every test.
function(bqx_check_test_timeouts)
  add_test(NAME project_test_timeouts
    COMMAND ${CMAKE_COMMAND} -DCTEST=${CMAKE_CTEST_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
            -P ${PROJECT_SOURCE_DIR}/tests/project/check_test_timeouts.cmake)
  bqx_test_timeout(project_test_timeouts 30)
endfunction()
