#!/usr/bin/env bash
# Takes pictures of the main window into docs/ (offscreen, no display needed): at start,
# after some traffic over a pseudo-terminal, and while an unplugged device is waited for.
# scripts/screenshots-main.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
bash scripts/build.sh "$dir" -DQUORVANE_BUILD_BENCH=OFF
mkdir -p docs
QT_QPA_PLATFORM=offscreen QUORVANE_SCREENSHOT_DIR="$PWD/docs" \
  "$dir/tests/quorvane_tests" --gtest_filter='MainScreenshots.*'
ls -l docs/main-*.png
