#!/usr/bin/env bash
# Quorvane side by side with picocom, CuteCom and GtkTerm, in one run (see bench/compare.py).
# Installs what a fresh Debian 12 lacks (the build's packages and the peers'), builds into
# build-bench, and prints one table.
#
#   bash bench/compare.sh [compare.py options, e.g. --reps 1]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
peers=(picocom cutecom gtkterm tmux xvfb xdotool imagemagick gcc libc6-dev python3)
missing=()
for p in "${peers[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
bash scripts/build.sh build-bench -DQUORVANE_BUILD_TESTS=OFF
python3 bench/compare.py --build build-bench "$@"
