# Warnings for the project's own code only: quorvane_warnings(<target>...). Included by the
# top-level CMakeLists and by the folders that also build on their own (protocol/, capture/,
# sim/), so that every one of them warns alike.
include_guard(GLOBAL)

function(quorvane_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
  endforeach()
endfunction()
