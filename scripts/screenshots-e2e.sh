#!/usr/bin/env bash
# Takes the pictures of a Master and a Slave window after an exchange over the simulated
# radio into docs/e2e-master.png and docs/e2e-slave.png, and the "Link statistics" window
# after a transmit test over a lossy radio into docs/link-statistics.png (offscreen, no
# display needed):
# scripts/screenshots-e2e.sh [build dir, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
cmake -S . -B "$dir" -G Ninja -DQUORVANE_BUILD_TESTS=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target quorvane_tests
mkdir -p docs
QT_QPA_PLATFORM=offscreen QUORVANE_SCREENSHOT_DIR="$PWD/docs" \
  "$dir/tests/quorvane_tests" --gtest_filter='E2eScreenshotsThreaded.*'
# A process of its own: the test generator must start from its first packet.
QT_QPA_PLATFORM=offscreen QUORVANE_SCREENSHOT_DIR="$PWD/docs" \
  "$dir/tests/quorvane_tests" --gtest_filter='LinkStatsE2e.*'
ls -l docs/e2e-master.png docs/e2e-slave.png docs/link-statistics.png
