#!/usr/bin/env bash
# Sets up a fresh machine, builds, and starts Quorvane.
#
# Without QUORVANE_COM1 it first starts the module simulator (sim/README.md) with two
# modules on one simulated radio: COM1 leads to module 1, a master station (ID 10, DA 10),
# and COM2 to module 2, whose simulated PC sends every packet it hears straight back. So
# Port Setting -> OK, Read, LED1 On in Master mode and the transmit test all show something
# at once. With QUORVANE_COM1 set (e.g. QUORVANE_COM1=/dev/ttyUSB0) the tool opens that
# device as COM1 and no simulator is started. Without a display the tool runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# Only the two programs are built; the build tree's options (tests, benchmarks) stay as
# scripts/test.sh left them.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target quorvane quorvane-sim

pids=()
private=""
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -z "$private" ] || rm -rf "$private"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ -z "${QUORVANE_COM1:-}" ]; then
  # The simulator's info file lives in a directory of our own, so that nobody else can plant
  # or change it.
  private=$(mktemp -d)
  info=$private/info
  # The answering module shares module 1's ID 10: a master station's DA is its own ID, and
  # Read puts that DA into the DA field, so the Master's packets reach module 2 both with
  # that DA and with 255 (the start value). The EEPROM files persist in $state; delete it
  # to get these factory settings back.
  state=${XDG_STATE_HOME:-$HOME/.local/state}/quorvane-demo
  build/sim/quorvane-sim --modules 2 --state-dir "$state" \
    --factory 1:10,10,0,0,4N --factory 2:10,255,0,0,4N --auto-answer 2 --info "$info" &
  pids+=($!)
  for _ in $(seq 100); do
    [ -s "$info" ] && break
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$info" ]; then
    echo "run.sh: the module simulator did not start" >&2
    exit 1
  fi
  # One QUORVANE_COMn=path line per module, read as data: a line of any other form stops us.
  while IFS= read -r line; do
    if [[ $line =~ ^QUORVANE_COM([1-9][0-9]?)=(/dev/pts/[0-9]+)$ ]]; then
      export "QUORVANE_COM${BASH_REMATCH[1]}=${BASH_REMATCH[2]}"
    else
      echo "run.sh: unexpected line in the simulator's info file: $line" >&2
      exit 1
    fi
  done <"$info"
  if [ -z "${QUORVANE_COM1:-}" ] || [ -z "${QUORVANE_COM2:-}" ]; then
    echo "run.sh: the simulator's info file names no two modules" >&2
    exit 1
  fi
  echo "COM1: simulated module 1 ($QUORVANE_COM1), COM2: simulated module 2 ($QUORVANE_COM2)"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  n=99
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done
  export DISPLAY=":$n"
  echo "No display: Quorvane runs on the virtual display $DISPLAY (Xvfb)"
fi

# In the background and waited for, so that INT and TERM reach the traps above at once.
build/quorvane &
pids+=($!)
wait "${pids[-1]}"
