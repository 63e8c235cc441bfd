# qv_discover_test_suites(<target> [LAUNCHER <command...>] [PROPERTIES <name value>...])
# Makes each GoogleTest suite of <target> one CTest test, found when CTest
# runs (as GoogleTest's own discovery does, so that building never runs test
# code) and run as `<program> --gtest_filter=<Suite>.*`.
# A suite rather than a case per process: a sanitizer build's program pays
# about half a second of processor time to start and to check for leaks at
# exit, which over four thousand cases came to more than half an hour of
# processor time. The cases of a suite share their fixture's set-up, and a
# failing case is named in the suite's output. A suite's time-out is
# QV_TEST_TIMEOUT per case, up to ten times QV_TEST_TIMEOUT.
set(QV_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestSuitesDiscover.cmake)

function(qv_discover_test_suites name)
  cmake_parse_arguments(ARG "" "" "LAUNCHER;PROPERTIES" ${ARGN})
  set(listing "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  file(GENERATE OUTPUT "${include}" CONTENT
"set(QV_SUITES_PROGRAM [==[$<TARGET_FILE:${name}>]==])
set(QV_SUITES_LAUNCHER [==[${ARG_LAUNCHER}]==])
set(QV_SUITES_PROPERTIES [==[${ARG_PROPERTIES}]==])
set(QV_SUITES_LISTING [==[${listing}]==])
set(QV_SUITES_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(QV_SUITES_TIMEOUT ${QV_TEST_TIMEOUT})
set(QV_SUITES_TARGET ${name})
if(NOT EXISTS \"\${QV_SUITES_PROGRAM}\")
  add_test(\${QV_SUITES_TARGET}_NOT_BUILT \${QV_SUITES_TARGET}_NOT_BUILT)
else()
  if(NOT EXISTS \"\${QV_SUITES_LISTING}\" OR \"\${QV_SUITES_PROGRAM}\" IS_NEWER_THAN \"\${QV_SUITES_LISTING}\"
     OR [==[${include}]==] IS_NEWER_THAN \"\${QV_SUITES_LISTING}\")
    include([==[${QV_TEST_SUITES_SCRIPT}]==])
  endif()
  include(\"\${QV_SUITES_LISTING}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()
