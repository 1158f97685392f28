# Run after a Qt Test program is built (cmake -P): lists its test functions and writes the CTest
# file that registers each one as a test of its own, "<NAME>.<function>", so a QSKIP shows in
# CTest as skipped and a failure names its function. Each function gets a data directory of its
# own, so functions of one program may run at once.
#
# -D PROGRAM=<test program> WRAPPER=<with-temp-home> NAME=<test name> OUTPUT=<file to write>
#    HOME_BASE=<data directory prefix> TIMEOUT=<seconds> EXTRA=<further test properties>
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
    ORVANDELQUISTRAM_HOME=${HOME_BASE}-functions ${WRAPPER} ${PROGRAM} -functions
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result
  TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} -functions failed (${result}):\n${listing}")
endif()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${listing}")
if(NOT functions)
  message(FATAL_ERROR "${PROGRAM} lists no test functions")
endif()

set(extra "")
foreach(item IN LISTS EXTRA)
  string(APPEND extra " [==[${item}]==]")
endforeach()

set(content "")
foreach(function IN LISTS functions)
  string(REPLACE "()" "" function "${function}")
  set(test "${NAME}.${function}")
  string(APPEND content
    "add_test([==[${test}]==] [==[${WRAPPER}]==] [==[${PROGRAM}]==] [==[${function}]==])\n"
    "set_tests_properties([==[${test}]==] PROPERTIES TIMEOUT ${TIMEOUT}"
    " SKIP_REGULAR_EXPRESSION [==[SKIP   : ]==]"
    " ENVIRONMENT [==[QT_QPA_PLATFORM=offscreen;ORVANDELQUISTRAM_HOME=${HOME_BASE}-${function}]==]"
    "${extra})\n")
endforeach()
file(WRITE "${OUTPUT}" "${content}")
