#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh DIR [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
# ccache, where installed, keeps the compiled objects between runs and between clones, so a
# later run of the same sources, in this tree or in a fresh clone, compiles only what changed
# (and, in another clone, the few test sources that are given the tree's own paths).
# Paths are taken relative to the tree (BASEDIR), and the build directory is left out of the
# hash (NOHASHDIR): with -g ccache would otherwise hash it, and a second clone would miss on
# every object. The debug information then names the directory of the first build.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
