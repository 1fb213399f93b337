#!/usr/bin/env bash
# Takes pictures of the dialogs 102, 100 and 134 into docs/ (offscreen, no display
# needed): scripts/screenshots.sh [build dir, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
bash scripts/build.sh "$dir" -DQUORVANE_BUILD_BENCH=OFF
mkdir -p docs
QT_QPA_PLATFORM=offscreen QUORVANE_SCREENSHOT_DIR="$PWD/docs" \
  "$dir/tests/quorvane_tests" --gtest_filter='Screenshots.*'
ls -l docs/dialog-*.png
