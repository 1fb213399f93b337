#!/usr/bin/env bash
# Sets up a fresh machine, builds, and starts Quorvane. Without QUORVANE_COM1 it first
# starts the module simulator with two simulated modules and points COM1 at the first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF

sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [ -z "${QUORVANE_COM1:-}" ] && [ -x build/sim/quorvane-sim ]; then
  state=${XDG_STATE_HOME:-$HOME/.local/state}/quorvane-sim
  mkdir -p "$state"
  info=$(mktemp)
  build/sim/quorvane-sim --modules 2 --state-dir "$state" --auto-answer 2 --info "$info" &
  sim_pid=$!
  for _ in $(seq 50); do [ -s "$info" ] && break; sleep 0.1; done
  # The simulator writes one QUORVANE_COMn=path line per module; the first is our COM1.
  export QUORVANE_COM1=$(sed -n 's/^QUORVANE_COM1=//p' "$info")
  echo "Simulated module on COM1: $QUORVANE_COM1"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: starting under Xvfb on :99"
  Xvfb :99 -screen 0 1280x1024x24 >/dev/null 2>&1 &
  export DISPLAY=:99
  sleep 1
fi
build/quorvane
