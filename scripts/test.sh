#!/usr/bin/env bash
# Sets up a fresh machine, builds, and runs every test: the plain build first, then the
# whole suite under AddressSanitizer + UndefinedBehaviorSanitizer, then the threaded
# tests under ThreadSanitizer, then a short run of each libFuzzer target (clang), and last
# the Debian package, built in a small tree of its own and checked with lintian.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== plain build"
bash scripts/build.sh build
(cd build && ctest --output-on-failure -j"$jobs") | tee build/ctest.log

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
bash scripts/build.sh build-asan -DQUORVANE_SANITIZE=address,undefined -DQUORVANE_BUILD_BENCH=OFF
# The desktop group drives the plain build's program by real input; it is not run again here.
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs" -LE desktop)

echo "== ThreadSanitizer (threaded tests)"
bash scripts/build.sh build-tsan -DQUORVANE_SANITIZE=thread -DQUORVANE_BUILD_BENCH=OFF
# tests/tsan.supp: no memory checks for calls made inside Qt, which is not built with it.
tsan_options="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
(cd build-tsan && TSAN_OPTIONS="$tsan_options" ctest --output-on-failure -j"$jobs" -L threaded)

echo "== fuzz targets (a short run of each; scripts/fuzz.sh SECONDS for longer)"
bash scripts/fuzz.sh 20

echo "== Debian package (lintian)"
# Only the programs: no tests, no benchmarks (a few minutes on two cores).
bash scripts/build.sh build-package -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF
rm -f build-package/quorvane_*.deb
(cd build-package && cpack -G DEB >/dev/null)
lintian --fail-on error --tag-display-limit 0 build-package/quorvane_*.deb

# The plain run's closing line, last, for whoever reads the end of the log.
echo "== summary"
grep -E '^[0-9]+% tests passed' build/ctest.log
