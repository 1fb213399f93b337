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
# Every set writes its pictures over the ones committed in docs/ (git diff shows what changed,
# git checkout docs/ puts them back). The desktop set's Xvfb takes the first free display,
# or the display QUORVANE_XVFB_DISPLAY names (a number), which must be free.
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
echo "scripts/screenshots.sh: the pictures of \"$set\" go to docs/, over the committed ones"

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
  xvfb_args=()
  if [ -n "${QUORVANE_XVFB_DISPLAY:-}" ]; then
    n=$QUORVANE_XVFB_DISPLAY
    if ! [[ $n =~ ^[0-9]+$ ]]; then
      echo "scripts/screenshots.sh: QUORVANE_XVFB_DISPLAY must be a display number, not \"$n\"" >&2
      exit 2
    fi
    if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then
      echo "scripts/screenshots.sh: display :$n (QUORVANE_XVFB_DISPLAY) is in use" >&2
      exit 1
    fi
    xvfb_args=(":$n")
  fi
  # Xvfb writes the number of the display it took to its standard output once it accepts
  # clients; without a display number it takes the first free one itself.
  coproc XVFB { exec Xvfb "${xvfb_args[@]}" -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null; }
  xvfb=$XVFB_PID
  wm=
  trap 'kill $wm 2>/dev/null; kill "$xvfb" 2>/dev/null' EXIT
  if ! read -r -t 10 number <&"${XVFB[0]}"; then
    echo "scripts/screenshots.sh: Xvfb did not start" >&2
    exit 1
  fi
  display=:$number
  echo "scripts/screenshots.sh: Xvfb on display $display"
  DISPLAY=$display openbox &
  wm=$!
  sleep 1
  DISPLAY=$display QT_QPA_PLATFORM=xcb QUORVANE_SCREENSHOT_DIR="$PWD/docs" \
    "$dir/tests/quorvane_tests" --gtest_filter='MainScreenshots.PortSettingAboveTheMainDialogOnADesktop'
  QUORVANE_SCREENSHOT_DIR="$PWD/docs" python3 tests/app/desktop/desktop_test.py "$dir/quorvane" \
    "$dir/sim/quorvane-sim" "$dir/tests/desktop-logs" \
    port-setting read-report master-led transmit-test statistics-window
  ls -l docs/desktop-port-setting.png docs/desktop-link-statistics.png
fi
