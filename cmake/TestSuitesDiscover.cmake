# Run by CTest (see TestSuites.cmake) when a test program is newer than its
# list of suites: asks the program for its cases and writes one test per
# suite into QV_SUITES_LISTING.
execute_process(
  COMMAND ${QV_SUITES_LAUNCHER} "${QV_SUITES_PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${QV_SUITES_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listed
  ERROR_VARIABLE listed_errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  # A program that cannot list its cases is one failing test, not none.
  file(WRITE "${QV_SUITES_LISTING}"
    "add_test([==[${QV_SUITES_TARGET}_CANNOT_LIST]==] ${QV_SUITES_TARGET}_CANNOT_LIST)\n")
  message(WARNING "${QV_SUITES_PROGRAM} --gtest_list_tests failed (${result}):\n${listed}${listed_errors}")
  return()
endif()

# Suite lines stand at the start ("Suite." or "Prefix/Suite.  # TypeParam
# = ..."), their cases below them indented.
string(REPLACE ";" "\\;" listed "${listed}")
string(REPLACE "\n" ";" lines "${listed}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
  elseif(line MATCHES "^  [^ ]" AND NOT suite STREQUAL "")
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

set(launcher "")
foreach(word IN LISTS QV_SUITES_LAUNCHER)
  string(APPEND launcher " [==[${word}]==]")
endforeach()
# Properties the program's tests carry besides their time-out (RUN_SERIAL
# TRUE, ...), each word quoted as it came.
set(properties "")
foreach(word IN LISTS QV_SUITES_PROPERTIES)
  string(APPEND properties " [==[${word}]==]")
endforeach()
math(EXPR longest "${QV_SUITES_TIMEOUT} * 10")
set(text "")
foreach(suite IN LISTS suites)
  math(EXPR timeout "${QV_SUITES_TIMEOUT} * ${count_${suite}}")
  if(timeout GREATER longest)
    set(timeout ${longest})
  endif()
  string(APPEND text
    "add_test([==[${suite}]==]${launcher} [==[${QV_SUITES_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${QV_SUITES_DIR}]==]"
    " TIMEOUT ${timeout}${properties})\n")
endforeach()
file(WRITE "${QV_SUITES_LISTING}" "${text}")
