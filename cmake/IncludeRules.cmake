# Which folder may include which: the layers of docs/architecture.md, checked on the sources
# themselves. Run by ctest (test include_rules) as
#   cmake -DROOT=<source tree> -P cmake/IncludeRules.cmake
# Every quoted include of a project header ("folder/File.h") in a checked folder must match
# that folder's rule; a broken rule names the file, the line and the include, and fails.

# folder | the includes it may make (a regular expression on the quoted path)
set(rules
  "protocol|^protocol/"
  "port|^port/"
  "capture|^(capture|protocol)/"
  "comm|^(capture|comm|platform/core|platform/serial|port|protocol)/"
  "link|^(link|protocol)/"
  "sim|^(sim|capture)/"
  "session|^(capture|link|port|protocol|session)/"
  "cli|^(capture|cli|link|port|protocol|session)/"
  "python|^(cli|protocol|python|session)/"
  "fuzz|^(fuzz|comm|link|platform|protocol)/"
  "linkui|^(link|linkui|platform)/"
  "platform/core|^platform/core/"
  "platform/serial|^(platform/(core|serial)|port)/"
  "platform/mfc|^platform/(core|mfc)/")
# The dialog's own fuzz target drives the whole dialog, so it alone in fuzz/ takes app/.
set(exceptions "^fuzz/dialog_fuzzer\\.cpp$" "^fuzz/targets/DialogTarget\\.(h|cpp)$")

set(broken 0)
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(SUBLIST parts 1 -1 allowed)
  list(JOIN allowed "|" allowed)
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(file IN LISTS files)
    set(excepted FALSE)
    foreach(exception IN LISTS exceptions)
      if(file MATCHES "${exception}")
        set(excepted TRUE)
      endif()
    endforeach()
    if(excepted)
      continue()
    endif()
    file(STRINGS ${ROOT}/${file} includes REGEX "^#include \"[a-z]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" path "${line}")
      if(NOT path MATCHES "${allowed}")
        message("${file}: #include \"${path}\": ${folder}/ may include only ${allowed}")
        math(EXPR broken "${broken} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

# protocol/ is plain C++: besides its own headers only the standard library's, whose names
# have no extension, no folder and no capital (<QString>, <unistd.h>, <sys/types.h> are
# not), and the C library's <iconv.h> for its CP949 text (protocol/Cp949Text.h). The target
# quorvane_protocol has no Qt include path either, so a Qt header reached through another
# header fails its build.
file(GLOB files RELATIVE ${ROOT} ${ROOT}/protocol/*.h ${ROOT}/protocol/*.cpp)
foreach(file IN LISTS files)
  file(STRINGS ${ROOT}/${file} includes REGEX "^#include <")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "^#include <([a-z_0-9]+|iconv\\.h)>")
      message("${file}: ${line}: protocol/ includes only its own and the standard library's headers")
      math(EXPR broken "${broken} + 1")
    endif()
  endforeach()
endforeach()

# port/ is plain C++ and POSIX: the standard library's headers and the system's (<termios.h>,
# <sys/ioctl.h>), all lower case, so no Qt header (<QString>) and no Windows one.
file(GLOB files RELATIVE ${ROOT} ${ROOT}/port/*.h ${ROOT}/port/*.cpp)
foreach(file IN LISTS files)
  file(STRINGS ${ROOT}/${file} includes REGEX "^#include <")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "^#include <[a-z_0-9/]+(\\.h)?>")
      message("${file}: ${line}: port/ includes only its own, the standard library's and POSIX headers")
      math(EXPR broken "${broken} + 1")
    endif()
  endforeach()
endforeach()

# cli/ is built without Qt (quorvane_cli_lib links none, so a Qt header fails its build);
# this names the line that tried.
file(GLOB files RELATIVE ${ROOT} ${ROOT}/cli/*.h ${ROOT}/cli/*.cpp)
foreach(file IN LISTS files)
  file(STRINGS ${ROOT}/${file} includes REGEX "^#include <Q")
  foreach(line IN LISTS includes)
    message("${file}: ${line}: cli/ is built without Qt")
    math(EXPR broken "${broken} + 1")
  endforeach()
endforeach()

if(broken GREATER 0)
  message(FATAL_ERROR "${broken} include(s) break the layering")
endif()
