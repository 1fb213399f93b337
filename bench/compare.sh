#!/usr/bin/env bash
# Quorvane side by side with picocom, CuteCom and GtkTerm, in one run (see bench/compare.py).
# Installs what a fresh Debian 12 lacks (the build's packages and the peers'), builds into
# build-bench, and prints one table.
#
#   bash bench/compare.sh [compare.py options, e.g. --reps 1]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh picocom cutecom gtkterm tmux xvfb xdotool imagemagick gcc libc6-dev python3
bash scripts/build.sh build-bench -DQUORVANE_BUILD_TESTS=OFF
python3 bench/compare.py --build build-bench "$@"
