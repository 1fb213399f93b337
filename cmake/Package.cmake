# The Debian package for a bench PC: `cpack -G DEB` in the build tree makes
# quorvane_<version>_<arch>.deb with the program, the module simulator (and the
# command-line tool where it is built), the desktop entry and the icon, their manual pages,
# and the copyright file and changelog that Debian asks of every package (package/).
# scripts/test.sh builds it in a tree of its own and checks it with lintian.
#
# Shared-library dependencies (Qt 6, libstdc++, ...) come from dpkg-shlibdeps where it is
# installed (dpkg-dev); the rest are packages the program opens at run time and no linker
# sees: the dialog fonts (DejaVu Sans Condensed for Latin, NanumGothic for Hangul), Qt's Korean
# standard texts and Qt's X11 platform plugin.
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_CONTACT "Quorvane developers <dev@quorvane.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Bench tool for Ostrel 219 MHz radio data modem modules")
set(CPACK_PACKAGE_DESCRIPTION
    "Three programs for testing Ostrel modules from a PC over a serial line:\n\
 - quorvane, the bench dialog: opens a serial port to an Ostrel module,\n\
   reads and writes its stored settings, sends text and LED packets bare\n\
   or in SLIP frames as Slave or Master, runs an automatic transmit test\n\
   and shows the raw traffic, the counters and three LED indicators\n\
   (Korean interface);\n\
 - quorvane-cli, the same work without a window for scripts and production\n\
   lines: settings, profiles, text and LED packets, a monitor and link tests\n\
   with JUnit reports, and the Python package quorvane with a pytest plugin;\n\
 - quorvane-sim, a simulator of the modules on pseudo-terminals.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(QUORVANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUORVANE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # Debian 12's names, for a tree without dpkg-dev.
  set(QUORVANE_LIBRARY_DEPENDS "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), libstdc++6 (>= 12), libc6 (>= 2.34)")
endif()
set(QUORVANE_RUNTIME_DEPENDS "fonts-dejavu-extra, fonts-nanum, qt6-translations-l10n, qt6-qpa-plugins")
# The Python package's extension module is built for one Python version.
if(QUORVANE_PYTHON_VERSION)
  string(APPEND QUORVANE_RUNTIME_DEPENDS
         ", python3 (>= ${QUORVANE_PYTHON_VERSION}~), python3 (<< ${QUORVANE_PYTHON_NEXT_VERSION})")
endif()
if(QUORVANE_LIBRARY_DEPENDS)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${QUORVANE_LIBRARY_DEPENDS}, ${QUORVANE_RUNTIME_DEPENDS}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${QUORVANE_RUNTIME_DEPENDS}")
endif()

# Debian's files of every package: the copyright file, the changelog and the manual pages,
# compressed as Debian does (gzip -9n: no name, no time stamp, so the package repeats).
set(QUORVANE_PACKAGE_FILES ${CMAKE_BINARY_DIR}/package)
find_program(QUORVANE_GZIP gzip REQUIRED)
find_program(QUORVANE_HELP2MAN help2man)
configure_file(${PROJECT_SOURCE_DIR}/package/changelog.in ${QUORVANE_PACKAGE_FILES}/changelog @ONLY)
# The dialog's page is written by hand and read as it stands (man -l package/quorvane.1): its
# version is written out, and must be the project's.
file(STRINGS ${PROJECT_SOURCE_DIR}/package/quorvane.1 QUORVANE_MAN_TITLE REGEX "^\\.TH ")
if(NOT QUORVANE_MAN_TITLE MATCHES "\"Quorvane ${PROJECT_VERSION}\"")
  message(FATAL_ERROR "package/quorvane.1: its .TH line (${QUORVANE_MAN_TITLE}) does not name Quorvane ${PROJECT_VERSION}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/package/quorvane.1 ${QUORVANE_PACKAGE_FILES}/quorvane.1 COPYONLY)
set(QUORVANE_COMPRESSED)
function(quorvane_gzip source target)
  add_custom_command(
    OUTPUT ${target}
    COMMAND ${QUORVANE_GZIP} -9nc ${source} > ${target}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND QUORVANE_COMPRESSED ${target})
  set(QUORVANE_COMPRESSED ${QUORVANE_COMPRESSED} PARENT_SCOPE)
endfunction()
quorvane_gzip(${QUORVANE_PACKAGE_FILES}/changelog ${QUORVANE_PACKAGE_FILES}/changelog.gz)
quorvane_gzip(${QUORVANE_PACKAGE_FILES}/quorvane.1 ${QUORVANE_PACKAGE_FILES}/quorvane.1.gz)
set(QUORVANE_MAN_PAGES ${QUORVANE_PACKAGE_FILES}/quorvane.1.gz)
# The command-line programs' pages come from their --help, so they never lag behind it.
set(QUORVANE_MAN_NAME_quorvane-cli "configure and test Ostrel radio modem modules without a window")
set(QUORVANE_MAN_NAME_quorvane-sim "simulated Ostrel radio modem modules on pseudo-terminals")
if(QUORVANE_HELP2MAN)
  foreach(program quorvane-cli quorvane-sim)
    if(TARGET ${program})
      set(page ${QUORVANE_PACKAGE_FILES}/${program}.1)
      # quorvane-cli's top-level --help lists its commands only: each command's own --help
      # goes into the page as well (cmake/ManCommands.cmake).
      set(include)
      set(includeArgument)
      if(program STREQUAL "quorvane-cli")
        set(include ${QUORVANE_PACKAGE_FILES}/quorvane-cli-commands.h2m)
        set(includeArgument --include=${include})
        add_custom_command(
          OUTPUT ${include}
          COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DOUTPUT=${include} -P
                  ${PROJECT_SOURCE_DIR}/cmake/ManCommands.cmake
          DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/ManCommands.cmake
          VERBATIM)
      endif()
      add_custom_command(
        OUTPUT ${page}
        COMMAND ${QUORVANE_HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
                "--name=${QUORVANE_MAN_NAME_${program}}" ${includeArgument} --output=${page} $<TARGET_FILE:${program}>
        DEPENDS ${program} ${include}
        VERBATIM)
      quorvane_gzip(${page} ${page}.gz)
      list(APPEND QUORVANE_MAN_PAGES ${page}.gz)
    endif()
  endforeach()
else()
  message(STATUS "help2man not found: the package has no manual pages for quorvane-cli and quorvane-sim")
endif()
add_custom_target(quorvane_package_files ALL DEPENDS ${QUORVANE_COMPRESSED})
install(FILES ${PROJECT_SOURCE_DIR}/package/copyright ${QUORVANE_PACKAGE_FILES}/changelog.gz
        DESTINATION share/doc/quorvane)
install(FILES ${QUORVANE_MAN_PAGES} DESTINATION share/man/man1)

# Recordings open in Wireshark with the dissector the package installs; the Python
# package's plugin runs under pytest.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wireshark | tshark, python3-pytest")

set(CPACK_GENERATOR DEB)
include(CPack)
