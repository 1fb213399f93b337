# Registers quorvane_tests with ctest at ctest time, one process per test suite rather than
# one per test: starting the program (a QApplication, fonts, under the sanitizers their
# runtimes) costs more than most tests. tests/CMakeLists.txt includes this file through the
# directory's TEST_INCLUDE_FILES, with these set:
#
#   QUORVANE_TEST_EXE            the test program
#   QUORVANE_TEST_OWN_PROCESS    regular expressions: a suite whose name matches one keeps one
#                                process per test (the reasons are in tests/CMakeLists.txt)
#   QUORVANE_TEST_TIMEOUT        seconds allowed per test; a group gets this times its tests
#
# A test whose full name (suite or test) contains "Threaded" runs the port's reader thread
# or other threads of its own and gets the label "threaded", which the ThreadSanitizer run
# selects (ctest -L threaded). Such tests form a group of their own within their suite, so
# a suite of mixed tests becomes two processes: "Suite.*Threaded*" and "Suite.*".

set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND "${QUORVANE_TEST_EXE}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
  # The listing again as a test, which fails with its reason: a program that is missing or
  # broken is never a silent pass.
  add_test(quorvane_tests_list "${QUORVANE_TEST_EXE}" --gtest_list_tests)
  return()
endif()

# gtest_list_tests: "Suite." lines, then "  Test" lines; parameterised ones end in a
# "# GetParam() = ..." comment, which may hold any character and is dropped first.
string(REGEX REPLACE "#[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(groups)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.[ ]*$")
    set(suite "${CMAKE_MATCH_1}")
    set(own FALSE)
    foreach(pattern IN LISTS QUORVANE_TEST_OWN_PROCESS)
      if(suite MATCHES "${pattern}")
        set(own TRUE)
      endif()
    endforeach()
  elseif(line MATCHES "^  ([^ ]+)" AND suite)
    set(name "${suite}.${CMAKE_MATCH_1}")
    if(own)
      set(group "${name}")
    elseif(suite MATCHES "Threaded")
      set(group "${suite}.*")
    elseif(name MATCHES "Threaded")
      set(group "${suite}.*Threaded*")
    else()
      set(group "${suite}.*")
    endif()
    string(MAKE_C_IDENTIFIER "${group}" key)
    if(NOT DEFINED count_${key})
      list(APPEND groups "${group}")
      set(count_${key} 0)
    endif()
    math(EXPR count_${key} "${count_${key}} + 1")
  endif()
endforeach()

foreach(group IN LISTS groups)
  string(MAKE_C_IDENTIFIER "${group}" key)
  set(filter "${group}")
  set(labels "")
  if(group MATCHES "Threaded")
    set(labels threaded)
  elseif(group MATCHES "^(.*)\\.\\*$")
    # A suite's other tests leave out its threaded ones, which have their own group.
    set(filter "${group}-${CMAKE_MATCH_1}.*Threaded*")
  endif()
  math(EXPR timeout "${QUORVANE_TEST_TIMEOUT} * ${count_${key}}")
  add_test("${group}" "${QUORVANE_TEST_EXE}" "--gtest_filter=${filter}")
  set_tests_properties("${group}" PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${timeout}
                                             LABELS "${labels}")
endforeach()
