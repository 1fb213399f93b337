#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and run Quorvane, and
# whatever further packages are named: scripts/setup.sh [PACKAGE...]
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev libgl-dev
  libcli11-dev nlohmann-json3-dev
  libgtest-dev libbenchmark-dev
  clang libclang-rt-dev
  fonts-nanum fonts-dejavu-core fonts-dejavu-extra qt6-translations-l10n
  xvfb xauth x11-apps
  # The desktop tests (tests/app/desktop): a window manager, real input, X state, screenshots.
  python3 openbox xdotool x11-utils imagemagick
  # The package's checks: manual pages from --help, lintian on the built package.
  lintian help2man
  # Recordings checked with the shipped dissector (tests/capture, tests/wireshark).
  tshark
  # Real serial device servers for the network port's tests (rfc2217:// and tcp://): ser2net,
  # pyserial's RFC 2217 server side, socat as a raw TCP server.
  ser2net python3-serial socat
  # The Python package (pybind11 on Debian's Python 3) and its tests.
  pybind11-dev python3-dev python3-pytest
)
# Extra packages for one use (the comparison with other serial terminals names its peers).
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
