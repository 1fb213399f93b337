# The Debian package for a bench PC: `cpack -G DEB` in the build tree makes
# quorvane_<version>_<arch>.deb with the program, the module simulator (and the
# command-line tool where it is built), the desktop entry and the icon.
#
# Shared-library dependencies (Qt 6, libstdc++, ...) come from dpkg-shlibdeps where it is
# installed (dpkg-dev); the rest are packages the program opens at run time and no linker
# sees: the dialog fonts (DejaVu Sans for Latin, NanumGothic for Hangul), Qt's Korean
# standard texts and Qt's X11 platform plugin.
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_CONTACT "Quorvane developers <quorvane@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Bench tool for Ostrel 219 MHz radio data modem modules")
set(CPACK_PACKAGE_DESCRIPTION
    "Opens a serial port to an Ostrel module, reads and writes its stored settings, sends\n\
text and LED packets bare or in SLIP frames as Slave or Master, runs an automatic\n\
transmit test and shows the raw traffic, the counters and three LED indicators.\n\
Korean interface. Includes quorvane-sim, a simulator of the modules on pseudo-terminals.")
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
set(QUORVANE_RUNTIME_DEPENDS "fonts-dejavu-core, fonts-nanum, qt6-translations-l10n, qt6-qpa-plugins")
if(QUORVANE_LIBRARY_DEPENDS)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${QUORVANE_LIBRARY_DEPENDS}, ${QUORVANE_RUNTIME_DEPENDS}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${QUORVANE_RUNTIME_DEPENDS}")
endif()

# Recordings open in Wireshark with the dissector the package installs.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wireshark | tshark")

set(CPACK_GENERATOR DEB)
include(CPack)
