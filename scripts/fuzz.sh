#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz (clang, ASan + UBSan) and runs each in turn:
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]    SECONDS per target (default 20);
#                                            targets: slip packet reply dialog (default all)
#
# Corpora grow in fuzz/corpus/<target>/ (not committed), starting from fuzz/seeds/<target>/;
# fuzz/dicts/<target>.dict gives the mutator the protocol's bytes and words.
# An input that crashes or breaks a check is written to fuzz/regressions/<target>/, where
# tests/fuzz_regression_test.cpp replays it in the plain suite: commit it with the fix.
# The full log of each run is build-fuzz/<target>.log. Exits non-zero if any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(slip packet reply dialog)

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUORVANE_BUILD_FUZZ=ON -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

# Input lengths: a reply line holds 200 bytes; the decoders need room for a few frames or
# packets. The dialog's records reach their interesting states (a full 200-byte line, a
# 100-byte history overflowing, mode changes in between) only in long inputs, so its
# inputs may take any length up to 2048 at once instead of growing slowly.
length_options() {
  case $1 in
    reply) echo -max_len=200 ;;
    dialog) echo -max_len=2048 -len_control=0 ;;
    *) echo -max_len=1024 ;;
  esac
}

failed=()
for t in "${targets[@]}"; do
  mkdir -p "fuzz/corpus/$t" "fuzz/regressions/$t"
  log="build-fuzz/$t.log"
  echo "== fuzz $t: ${seconds}s"
  status=0
  # shellcheck disable=SC2046 # the options are separate words
  "build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" $(length_options "$t") -timeout=10 \
    -rss_limit_mb=4096 -print_final_stats=1 -dict="fuzz/dicts/$t.dict" -artifact_prefix="fuzz/regressions/$t/" \
    "fuzz/corpus/$t" "fuzz/seeds/$t" >"$log" 2>&1 || status=$?
  if ((status)); then
    tail -n 60 "$log"
    failed+=("$t")
  else
    # The last status line (runs, coverage, corpus) and the final statistics.
    grep -E '^#[0-9]+' "$log" | tail -n 1 || true
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" || true
  fi
done

if ((${#failed[@]})); then
  echo "fuzzing found failures in: ${failed[*]} (inputs in fuzz/regressions/<target>/)"
  exit 1
fi
