#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz (clang, ASan + UBSan) and runs each in turn:
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]    SECONDS per target (default 20);
#                                            targets: slip packet reply position dialog
#                                            (default all)
#   scripts/fuzz.sh --runs N [TARGET...]     a deep run: N inputs per target, shared by one
#                                            worker per core (-workers) in four jobs per
#                                            worker (-jobs), each job's log in
#                                            build-fuzz/<target>-run/
#
# Corpora grow in fuzz/corpus/<target>/ (not committed), starting from fuzz/seeds/<target>/;
# fuzz/dicts/<target>.dict gives the mutator the protocol's bytes and words.
# An input that crashes or breaks a check is written to fuzz/regressions/<target>/, where
# tests/fuzz/regression_test.cpp replays it in the plain suite: commit it with the fix.
# The full log of each run is build-fuzz/<target>.log. Exits non-zero if any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=
if [[ ${1:-} == --runs ]]; then
  runs=${2:?--runs needs a number of inputs}
  shift 2
  seconds=
else
  seconds=${1:-20}
  shift || true
fi
targets=("$@")
((${#targets[@]})) || targets=(slip packet reply position dialog)

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# libFuzzer copies every input into a heap block of its own. With AddressSanitizer's
# default quarantine (256 MB) those blocks walk through fresh pages, and the page faults
# cost more than the pure steps themselves; a 1 MB quarantine still holds the blocks freed
# by the last thousands of inputs, long enough to catch a use after free within an input.
asan_options() {
  case $1 in
    dialog) echo "${ASAN_OPTIONS:-}" ;;
    *) echo "quarantine_size_mb=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}" ;;
  esac
}
# Through ccache where installed, as scripts/build.sh does.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUORVANE_BUILD_FUZZ=ON -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

# Input lengths: a reply line holds 200 bytes; 300 bytes give a slip input room for a frame
# of 128 escaped bytes and a packet input the largest packet (256 bytes) with bytes before
# it, while shorter inputs keep the runs fast. The dialog's records reach their interesting states (a full 200-byte line, a
# 100-byte history overflowing, mode changes in between) only in long inputs, so its
# inputs may take any length up to 2048 at once instead of growing slowly.
length_options() {
  case $1 in
    reply) echo -max_len=200 ;;
    position) echo -max_len=23 ;;
    dialog) echo -max_len=2048 -len_control=0 ;;
    *) echo -max_len=300 ;;
  esac
}

# The deep run's workers: one per core. The inputs are cut into four jobs per worker, and a
# worker that ends its job takes the next, so that a core that runs slower (shared with
# other work) does not leave the other idle at the end. The jobs share the corpus directory
# and pick up each other's new inputs as they go.
workers=$(nproc)
jobs=$((workers * 4))
run_options() {
  if [[ -n $runs ]]; then
    echo -runs=$(((runs + jobs - 1) / jobs)) -jobs="$jobs" -workers="$workers"
  else
    echo -max_total_time="$seconds"
  fi
}

failed=()
for t in "${targets[@]}"; do
  mkdir -p "fuzz/corpus/$t" "fuzz/regressions/$t"
  log="build-fuzz/$t.log"
  echo "== fuzz $t: ${runs:+$runs inputs on $workers workers}${seconds:+${seconds}s}"
  status=0
  start=$(date +%s.%N)
  # A deep run's jobs write their logs as fuzz-<job>.log in the working directory, and
  # libFuzzer copies each one to its own output when the job ends.
  rm -rf "build-fuzz/$t-run" && mkdir -p "build-fuzz/$t-run"
  # shellcheck disable=SC2046 # the options are separate words
  (cd "build-fuzz/$t-run" && ASAN_OPTIONS=$(asan_options "$t") "../fuzz/fuzz_$t" $(run_options) \
    $(length_options "$t") -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 -dict="../../fuzz/dicts/$t.dict" \
    -artifact_prefix="../../fuzz/regressions/$t/" "../../fuzz/corpus/$t" "../../fuzz/seeds/$t") >"$log" 2>&1 || status=$?
  elapsed=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {print b - a}')
  if ((status)) || grep -qE '^==[0-9]+==ERROR|^INFO: a crash|deadly signal' "$log"; then
    tail -n 60 "$log"
    failed+=("$t")
  else
    # The last status line (runs, coverage, corpus) and the final statistics; a deep run
    # adds its workers' inputs together over the wall-clock time.
    grep -E '^#[0-9]+' "$log" | tail -n 1 || true
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" || true
    inputs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{n += $2} END {print n + 0}')
    awk -v n="$inputs" -v s="$elapsed" 'BEGIN {printf "inputs: %d in %.1f s wall: %.0f inputs/s\n", n, s, n / s}'
  fi
done

if ((${#failed[@]})); then
  echo "fuzzing found failures in: ${failed[*]} (inputs in fuzz/regressions/<target>/)"
  exit 1
fi
