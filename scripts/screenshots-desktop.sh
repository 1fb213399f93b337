#!/usr/bin/env bash
# Takes pictures under a real window manager (Xvfb and openbox): the main dialog raised
# while Port Setting is open, which stays above it, centred on it
# (docs/desktop-port-setting.png), and the Link statistics window over the main dialog
# after a short transmit test, opened and driven by real input as in the desktop tests
# (docs/desktop-link-statistics.png): scripts/screenshots-desktop.sh [build dir, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
bash scripts/setup.sh openbox qt6-qpa-plugins
cmake --build "$dir" -j"$(nproc)" --target quorvane_tests quorvane quorvane-sim
display=:${QUORVANE_XVFB_DISPLAY:-97}
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp &
xvfb=$!
trap 'kill "$wm" 2>/dev/null; kill "$xvfb" 2>/dev/null' EXIT
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
DISPLAY=$display openbox &
wm=$!
sleep 1
mkdir -p docs
DISPLAY=$display QT_QPA_PLATFORM=xcb QUORVANE_SCREENSHOT_DIR="$PWD/docs" \
  "$dir/tests/quorvane_tests" --gtest_filter='MainScreenshots.PortSettingAboveTheMainDialogOnADesktop'
QUORVANE_SCREENSHOT_DIR="$PWD/docs" python3 tests/desktop/desktop_test.py "$dir/quorvane" "$dir/sim/quorvane-sim" \
  "$dir/tests/desktop-logs" port-setting read-report master-led transmit-test statistics-window
ls -l docs/desktop-port-setting.png docs/desktop-link-statistics.png
