# The include rule's check (cmake/IncludeRules.cmake) on a small house of its own
# (tests/cmake/include_rules/): it must find every break there and only those, so that a
# check that quietly passes everything cannot go unnoticed. Run by ctest as
#   cmake -DROOT=<source tree> -DQT_DIRS=<Qt's include directories, |-separated> -P this file
set(fixture ${ROOT}/tests/cmake/include_rules)
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${fixture} -DQT_DIRS=${QT_DIRS} -P ${ROOT}/cmake/IncludeRules.cmake
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(out "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a house with breaks:\n${out}")
endif()
set(expected
  # a lower folder that includes a higher one
  "low/Low.h: #include \"high/High.h\": it may include only low/"
  # a folder that includes one its row does not name
  "high/High.h: #include \"qtcore/Core.h\": it may include only high/, low/"
  # the standard library alone: no POSIX header
  "low/Low.h: #include <unistd.h>: not among the other headers"
  # Qt Core: no Qt Widgets header
  "qtcore/Core.h: #include <QWidget>: not among the other headers"
  "norow/: holds sources but has no row"
  "the include rule names gone/, which does not exist"
  "6 break\\(s\\) of the include rule")
foreach(line IN LISTS expected)
  if(NOT out MATCHES "${line}")
    message(FATAL_ERROR "the check did not report \"${line}\":\n${out}")
  endif()
endforeach()
# Allowed includes are not reported: a file's own row (high/Special.cpp may take qtcore/)
# wins over its folder's, a Qt Core header passes in a Qt Core folder, and a table after the
# rule's own is not read.
foreach(line "Special.cpp" "<QString>" "<vector>" "<sys/ioctl.h>" "low/Other.h" "everything")
  if(out MATCHES "${line}")
    message(FATAL_ERROR "the check reported an allowed include (${line}):\n${out}")
  endif()
endforeach()
