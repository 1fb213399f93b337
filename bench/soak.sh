#!/usr/bin/env bash
# The soak: ten million bytes (by default) of mixed traffic through the whole main dialog
# (offscreen, over a pseudo-terminal) in each mode, one process per mode. Installs what a
# fresh Debian 12 lacks, builds into build-bench, runs quorvane_soak and prints one table.
#
#   bash bench/soak.sh [bytes]          (as root, or with sudo for the installation)
#
# The JSON lines of the runs go to build-bench/soak.jsonl. Exit status 1 when a count
# differs from what was sent.
set -euo pipefail
cd "$(dirname "$0")/.."
bytes=${1:-10000000}
bash scripts/setup.sh
bash scripts/build.sh build-bench -DQUORVANE_BUILD_TESTS=OFF
out=build-bench/soak.jsonl
: >"$out"
status=0
for mode in slave master setting none; do
  echo "== $mode: $bytes bytes" >&2
  QT_QPA_PLATFORM=offscreen build-bench/bench/dialog/quorvane_soak --mode "$mode" --bytes "$bytes" >>"$out" || status=1
done
python3 - "$out" <<'PY'
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
print("| mode | bytes | must count | counted | RSS kB before / start (1%) / middle / end | "
      "growth start->end, middle->end | heap in use kB start -> end | MB/s | CPU s per s |")
print("|---|---|---|---|---|---|---|---|---|")
for r in rows:
    m = [r["memory_" + k] for k in ("before", "start", "middle", "end")]
    what = {"setting": "reports", "none": "nothing"}.get(r["mode"], "packets")
    print("| %s | %d | %d %s | %d | %s | %+.2f%%, %+.2f%% | %d -> %d | %.2f | %.2f |" % (
        r["mode"], r["bytes"], r["expected"], what, r["counted"], " / ".join(str(x["rss_kB"]) for x in m),
        r["rss_growth_start_to_end_pct"], r["rss_growth_middle_to_end_pct"], m[1]["heap_in_use_kB"],
        m[3]["heap_in_use_kB"], r["bytes_per_s"] / 1e6, r["cpu_s_per_s"]))
PY
exit $status
