#!/usr/bin/env bash
# Takes the pictures in docs/: scripts/screenshots.sh [set, default all] [build dir, default build]
#   dialogs  the dialogs 102, 100 and 134 (docs/dialog-*.png), offscreen
#   main     the main window at start, after some traffic over a pseudo-terminal, and while
#            an unplugged device is waited for (docs/main-*.png), offscreen
#   e2e      a Master and a Slave window after an exchange over the simulated radio
#            (docs/e2e-master.png, docs/e2e-slave.png) and the "Link statistics" window
#            after a transmit test over a lossy radio (docs/link-statistics.png), offscreen
#   desktop  under a real window manager (Xvfb and openbox): the main dialog raised while
#            Port Setting is open, which stays above it, centred on it
#            (docs/desktop-port-setting.png), and the Link statistics window over the main
#            dialog after a short transmit test, opened and driven by real input as in the
#            desktop tests (docs/desktop-link-statistics.png)
#   all      every set above
set -euo pipefail
cd "$(dirname "$0")/.."
set=${1:-all}
dir=${2:-build}
case $set in
dialogs | main | e2e | desktop | all) ;;
*)
  echo "scripts/screenshots.sh: no set \"$set\": dialogs, main, e2e, desktop or all" >&2
  exit 2
  ;;
esac
[ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$(nproc)" --target quorvane_tests quorvane quorvane-sim
mkdir -p docs

# One run of the test program, offscreen, with its pictures going to docs/.
offscreen() {
  QT_QPA_PLATFORM=offscreen QUORVANE_SCREENSHOT_DIR="$PWD/docs" "$dir/tests/quorvane_tests" --gtest_filter="$1"
}

if [ "$set" = dialogs ] || [ "$set" = all ]; then
  offscreen 'Screenshots.*'
  ls -l docs/dialog-*.png
fi
if [ "$set" = main ] || [ "$set" = all ]; then
  offscreen 'MainScreenshots.*'
  ls -l docs/main-*.png
fi
if [ "$set" = e2e ] || [ "$set" = all ]; then
  offscreen 'E2eScreenshotsThreaded.*'
  # A process of its own: the test generator must start from its first packet.
  offscreen 'LinkStatsE2e.*'
  ls -l docs/e2e-master.png docs/e2e-slave.png docs/link-statistics.png
fi
if [ "$set" = desktop ] || [ "$set" = all ]; then
  bash scripts/setup.sh openbox qt6-qpa-plugins
  display=:${QUORVANE_XVFB_DISPLAY:-97}
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp &
  xvfb=$!
  trap 'kill "$wm" 2>/dev/null; kill "$xvfb" 2>/dev/null' EXIT
  for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  DISPLAY=$display openbox &
  wm=$!
  sleep 1
  DISPLAY=$display QT_QPA_PLATFORM=xcb QUORVANE_SCREENSHOT_DIR="$PWD/docs" \
    "$dir/tests/quorvane_tests" --gtest_filter='MainScreenshots.PortSettingAboveTheMainDialogOnADesktop'
  QUORVANE_SCREENSHOT_DIR="$PWD/docs" python3 tests/desktop/desktop_test.py "$dir/quorvane" "$dir/sim/quorvane-sim" \
    "$dir/tests/desktop-logs" port-setting read-report master-led transmit-test statistics-window
  ls -l docs/desktop-port-setting.png docs/desktop-link-statistics.png
fi
