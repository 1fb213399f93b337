#!/usr/bin/env python3
"""compare.py - Quorvane side by side with general-purpose serial terminals, in one run.

Every program is fed the same paced stream over a pseudo-terminal by serial_feed.py
(repeating 10-byte SLIP frames C0 00 FF 02 15 02 01 01 03 C0, each an LED packet in a
Master-mode frame) and measured the same way, with the tools in ../shared/peers:

  * picocom (in tmux), CuteCom and GtkTerm (under Xvfb): peer_measure.py, unchanged;
  * Quorvane: bench/dialog/quorvane_bench_dialog, the real program that opens COM1 (the
    pseudo-terminal) at 38400 8-N-1 and ticks "Master" by itself, under its own Xvfb,
    sampled as peer_measure samples its peers (/proc/PID/stat and /proc/PID/status of the
    program and of its Xvfb).

Scenarios for Quorvane: idle with the port open, paced at the line rate (3840 B/s = 38400
bit/s), flood (as fast as it drains), and a ladder of paced rates (multiples of the line
rate) with two figures: the highest rate sustained with every packet counted (the feeder
kept its rate and the received counter equals the frames sent), and the highest at which
the feeder also never found the pseudo-terminal's buffer full (on a real line a full
driver queue loses bytes, so a full buffer marks a rate with no margin left). The time to a shown window is measured for the real program
(build/quorvane) the way peer_measure does it (xdotool, from process start), and by the
driver itself (its first expose).

With --baseline DIR a second build of Quorvane (another commit, built the same way) runs
in turn with the first, paced and flood runs alternating, so that both are measured in the
same time window of a shared machine; it gets a row of its own (no ladder).

With --busy N, N busy loops (sh -c 'while :; do :; done') run beside every program
measured: started before its runs and ended after them (once around all Quorvane builds,
which alternate, and once around each peer), as a compile or a second program would load
the machine. The table's heading says so.

Prints one markdown table (and writes it, with all records, into --workdir: by default a
new private directory under the system's temporary directory, printed at the end).

Usage: python3 bench/compare.py [--build build-bench] [--reps 3] [--peers picocom,cutecom,gtkterm]
                                [--baseline OTHER-BUILD-DIR] [--busy N]
       bench/compare.sh wraps this: it installs what a fresh Debian 12 lacks and builds first.
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def find_peers_dir():
    """shared/peers beside the repository, or beside one of its parents (a worktree in a
    subdirectory); QUORVANE_PEERS names it outright."""
    if os.environ.get("QUORVANE_PEERS"):
        return os.environ["QUORVANE_PEERS"]
    d = os.path.dirname(REPO)
    while True:
        cand = os.path.join(d, "shared", "peers")
        if os.path.isdir(cand) or os.path.dirname(d) == d:
            return cand
        d = os.path.dirname(d)


PEERS_DIR = find_peers_dir()
sys.path.insert(0, PEERS_DIR)
import peer_measure as pm  # noqa: E402  (used from its place, as its README asks)

FEED = os.path.join(PEERS_DIR, "serial_feed.py")
PY = sys.executable
LINE_RATE = 3840.0
FRAME = 10  # bytes per SLIP frame of the feed; each frame is one packet


def read_lines(proc, timeout, want):
    """Lines of proc's stdout until one starts with want (or timeout); returns that line."""
    import select
    end = time.monotonic() + timeout
    buf = b""
    while time.monotonic() < end:
        r, _, _ = select.select([proc.stdout], [], [], max(0.0, end - time.monotonic()))
        if not r:
            break
        chunk = os.read(proc.stdout.fileno(), 4096)
        if not chunk:
            break
        buf += chunk
        while b"\n" in buf:
            line, buf = buf.split(b"\n", 1)
            line = line.decode(errors="replace").strip()
            proc.lines.append(line)
            if line.startswith(want):
                return line
    return None


class Quorvane:
    """The driver program on a pty slave under Xvfb; .pid, .startup."""

    def __init__(self, exe, slave, xenv, workdir, t_launch=None):
        env = dict(xenv)
        env["QUORVANE_COM1"] = slave
        env.pop("QT_QPA_PLATFORM", None)
        self.startup = {}
        t0 = time.monotonic() if t_launch is None else t_launch
        self.proc = subprocess.Popen([exe, "--mode", "master", "--baud", "38400"], env=env,
                                     stdout=subprocess.PIPE,
                                     stderr=open(os.path.join(workdir, "quorvane.stderr"), "a"))
        self.proc.lines = []
        self.pid = self.proc.pid
        self.host_pid = int(xenv["XVFB_PID"])
        shown = read_lines(self.proc, 30, "shown ")
        if shown:
            self.startup["window_shown_self_s"] = round(float(shown.split()[1]) - t0, 3)
        opened = read_lines(self.proc, 30, "open ")
        if opened and opened != "open failed":
            self.startup["port_open_s"] = round(float(opened.split()[1]) - t0, 3)
        else:
            self.startup["port_open_s"] = None

    def finish(self):
        """Ends the dialog (SIGTERM) and returns the counters it printed."""
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            return {}
        line = read_lines(self.proc, 10, "{")
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pm.end_pid(self.pid)
            self.proc.wait(timeout=5)
        return json.loads(line) if line else {}


def start_feeder(workdir, rate, duration, tick=0.010, idle_after=4):
    slave_file = os.path.join(workdir, "slave.txt")
    stats_file = os.path.join(workdir, "feed.json")
    for f in (slave_file, stats_file):
        if os.path.exists(f):
            os.remove(f)
    feeder = subprocess.Popen([PY, FEED, "--rate", str(rate), "--duration", str(duration),
                               "--payload", "slip", "--go-signal", "180", "--tick", str(tick),
                               "--idle-after", str(idle_after), "--slave-file", slave_file,
                               "--stats-file", stats_file], stdout=subprocess.DEVNULL)
    if not pm.wait_for(lambda: os.path.exists(slave_file), 10):
        raise RuntimeError("feeder gave no slave path")
    return feeder, open(slave_file).read().strip(), stats_file


def run_quorvane(args, exe, scenario, rate, duration, xenv, rep, tick=0.010):
    """One measured run of the driver exe, as peer_measure.run_one does for a peer."""
    feeder, slave, stats_file = start_feeder(args.workdir, rate, duration, tick)
    rec = {"peer": "quorvane", "exe": exe, "scenario": scenario, "payload": "slip", "rep": rep, "rate_target": rate}
    q = None
    try:
        q = Quorvane(exe, slave, xenv, args.workdir)
        rec.update(q.startup)
        if rec.get("port_open_s") is None:
            rec["error"] = "quorvane did not open the pty"
            return rec
        time.sleep(args.settle)
        c0, r0 = pm.cpu_rss(q.pid)
        h0, _ = pm.cpu_rss(q.host_pid)
        rec["rss_kB_start"] = r0
        if scenario == "paced":
            t = time.monotonic()
            time.sleep(args.idle)
            c1, r1 = pm.cpu_rss(q.pid)
            h1, _ = pm.cpu_rss(q.host_pid)
            wall = time.monotonic() - t
            rec["idle_cpu_s"] = round(c1 - c0, 3)
            rec["idle_cpu_pct"] = round(100 * (c1 - c0) / wall, 2)
            rec["idle_host_cpu_s"] = round(h1 - h0, 3)
            rec["rss_kB_before_feed"] = r1
            c0, h0 = c1, h1
        else:
            rec["rss_kB_before_feed"] = r0
        t = time.monotonic()
        feeder.send_signal(signal.SIGUSR1)
        pm.wait_for(lambda: os.path.exists(stats_file), duration + 30, 0.005)
        c2, r2 = pm.cpu_rss(q.pid)
        h2, _ = pm.cpu_rss(q.host_pid)
        wall = time.monotonic() - t
        time.sleep(2.0)
        c3, r3 = pm.cpu_rss(q.pid)
        h3, _ = pm.cpu_rss(q.host_pid)
        st = json.load(open(stats_file))
        rec["feed"] = st
        rec["feed_wall_s"] = round(wall, 3)
        rec["feed_cpu_s"] = round(c2 - c0, 3)
        rec["feed_cpu_pct"] = round(100 * (c2 - c0) / wall, 2)
        rec["feed_host_cpu_s"] = round(h2 - h0, 3) if h2 is not None else None
        rec["tail2s_cpu_s"] = round(c3 - c2, 3) if c3 is not None else None
        rec["tail2s_host_cpu_s"] = round(h3 - h2, 3) if h3 is not None else None
        rec["rss_kB_after_feed"] = r2
        consumed = st["bytes_sent"] - (st.get("slave_inq_at_end") or 0)
        rec["consumed_Bps"] = round(consumed / st["elapsed_s"], 1)
        counters = q.finish()
        q = None
        rec["counters"] = counters
        rec["frames_sent"] = st["bytes_sent"] // FRAME
        rec["packets_counted"] = counters.get("rx_count")
        # Sustained: the feeder kept up its rate (the pseudo-terminal holds a writer back
        # instead of dropping bytes) and every frame it wrote was counted.
        rec["sustained"] = (counters.get("rx_count") == st["bytes_sent"] // FRAME
                            and st["rate_achieved_Bps"] >= 0.99 * rate)
        # Never full: no tick found the pseudo-terminal's buffer (about 20 KB) full. On a
        # real line a full driver queue loses bytes, so this is the stricter figure.
        rec["never_full"] = rec["sustained"] and st["short_ticks"] == 0
        return rec
    finally:
        if q:
            q.finish()
        pm.end_pid(feeder.pid)
        feeder.wait(timeout=10)


class BusyLoops:
    """N shell loops that keep N cores busy while the block runs."""

    def __init__(self, n):
        self.n = n
        self.procs = []

    def __enter__(self):
        self.procs = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(self.n)]
        return self

    def __exit__(self, *exc):
        for p in self.procs:
            p.kill()
        for p in self.procs:
            p.wait(timeout=10)
        self.procs = []
        return False


def start_display(workdir):
    """A private Xvfb for Quorvane and the environment that points the program at it (its
    pid in XVFB_PID, which Quorvane's driver reads as the drawing host)."""
    xv = pm.Xvfb(workdir)
    xenv = dict(os.environ)
    xenv["DISPLAY"] = xv.display
    xenv["XVFB_PID"] = str(xv.proc.pid)
    xenv["XDG_RUNTIME_DIR"] = os.path.join(workdir, "xdg")
    os.makedirs(xenv["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    return xv, xenv


def window_time_of_program(exe, xenv, workdir):
    """Seconds from starting the real program to its visible window (xdotool, as peers)."""
    env = dict(xenv)
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("QUORVANE_COM1", None)
    t0 = time.monotonic()
    proc = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(workdir, "quorvane-program.stderr"), "a"))
    w = pm.wait_for(lambda: pm.window_of(xenv, proc.pid), 30, 0.02)
    shown = round(time.monotonic() - t0, 3) if w else None
    pm.end_pid(proc.pid)
    proc.wait(timeout=10)
    return shown


def med(values):
    v = [x for x in values if x is not None]
    return statistics.median(v) if v else None


def fmt(v, f="%.2f", none="-"):
    return none if v is None else f % v


def spread(values, f="%.2f"):
    """median (min-max) of the values, or the one value."""
    v = [x for x in values if x is not None]
    if not v:
        return "-"
    if len(v) == 1:
        return f % v[0]
    return (f + " (" + f + "-" + f + ")") % (statistics.median(v), min(v), max(v))


def summarize(peer_recs, builds):
    """builds: (name, records, ladder records, program's window time) for each Quorvane build."""
    rows = ["| program | CPU at 3840 B/s, % of a core (program + X server/tmux) | CPU idle, port open, s per 10 s "
            "| RSS kB before -> after feed | window shown, s | flood drained, B/s | packets counted / sent "
            "| highest rate, multiples of the line rate |",
            "|---|---|---|---|---|---|---|---|"]

    def row(name, paced, flood, shown, extra_counts="-", ladder_text="-"):
        ok = [r for r in paced if "error" not in r]
        fl = [r for r in flood if "error" not in r]
        host = spread([100 * r["feed_host_cpu_s"] / r["feed_wall_s"] for r in ok
                       if r.get("feed_host_cpu_s") is not None])
        cpu = spread([r.get("feed_cpu_pct") for r in ok])
        errs = [r["error"] for r in paced + flood if "error" in r]
        rows.append("| %s%s | %s + %s | %s | %s -> %s | %s | %s | %s | %s |" % (
            name, (" (%d failed: %s)" % (len(errs), errs[0])) if errs else "",
            cpu, host, fmt(med([r.get("idle_cpu_s") for r in ok]), "%.3f"),
            fmt(med([r.get("rss_kB_before_feed") for r in ok]), "%d"),
            fmt(med([r.get("rss_kB_after_feed") for r in ok]), "%d"),
            shown, fmt(med([r.get("consumed_Bps") for r in fl]), "%.0f"), extra_counts, ladder_text))

    by = {}
    for r in peer_recs:
        by.setdefault(r["peer"], {}).setdefault(r["scenario"], []).append(r)
    for name, q_recs, ladder, program_shown in builds:
        quorvane_row(row, name, q_recs, ladder, program_shown)
    for name in sorted(by):
        sc = by[name]
        shown_p = med([r.get("window_shown_s") for r in sc.get("paced", []) + sc.get("flood", [])])
        label = {"picocom": "picocom (tmux)", "cutecom": "CuteCom (Qt 5)", "gtkterm": "GtkTerm (GTK 3)"}.get(name, name)
        row(label, sc.get("paced", []), sc.get("flood", []), fmt(shown_p, "%.3f", "n/a"))
    return "\n".join(rows)


def quorvane_row(row, name, q_recs, ladder, program_shown):
    qp = [r for r in q_recs if r["scenario"] == "paced"]
    qf = [r for r in q_recs if r["scenario"] == "flood"]
    counts = "; ".join("%s/%s" % (r.get("packets_counted"), r.get("frames_sent")) for r in qp + qf)
    # The flood is the highest rate the whole dialog sustains: the feeder writes whenever
    # the pseudo-terminal takes more, and every frame written must be counted.
    flood_ok = [r for r in qf if "error" not in r]
    flood_rate = med([r.get("consumed_Bps") for r in flood_ok])
    all_counted = all(r.get("packets_counted") == r.get("frames_sent") for r in flood_ok)
    ladder_text = "-"
    if flood_rate:
        ladder_text = "flood: %.0f x (%.2f MB/s), %s" % (flood_rate / LINE_RATE, flood_rate / 1e6,
                                                         "every packet counted" if all_counted else "PACKETS LOST")
    if ladder:
        best = max((r["rate_target"] for r in ladder if r.get("never_full")), default=None)
        tried = ", ".join("%.0f" % (r["rate_target"] / LINE_RATE) for r in ladder)
        ladder_text += "; paced in 2 ms ticks, buffer never full up to %s (tried %s x)" % (
            "%.0f x" % (best / LINE_RATE) if best else "none", tried)
    q_shown = med([r.get("window_shown_self_s") for r in qp + qf])
    shown = "%s (program, xdotool); %s (driver, first expose)" % (fmt(program_shown, "%.3f"), fmt(q_shown, "%.3f"))
    row(name, qp, qf, shown, counts, ladder_text)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(REPO, "build-bench"), help="build directory")
    ap.add_argument("--peers", default="picocom,cutecom,gtkterm", help="'' for none")
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--paced-s", type=float, default=20)
    ap.add_argument("--flood-s", type=float, default=10)
    ap.add_argument("--idle", type=float, default=10)
    ap.add_argument("--settle", type=float, default=3)
    ap.add_argument("--ladder", default="10,100,300,500,700,1000",
                    help="multiples of the line rate to try, paced ('' for none)")
    ap.add_argument("--ladder-s", type=float, default=8)
    ap.add_argument("--ladder-tick", type=float, default=0.002,
                    help="feeder tick for the ladder (s): smaller bursts at high rates")
    ap.add_argument("--baseline", help="a second build directory, measured in turn with --build")
    ap.add_argument("--busy", type=int, default=0,
                    help="busy loops run beside every program measured (0: a quiet machine)")
    ap.add_argument("--workdir", help="where the records go (default: a new private temporary directory)")
    args = ap.parse_args()
    # A private directory by default: a fixed name in a shared /tmp could be made beforehand
    # by another user (a link where a record is written).
    if args.workdir:
        os.makedirs(args.workdir, exist_ok=True)
    else:
        args.workdir = tempfile.mkdtemp(prefix="quorvane-compare-")

    def build_of(name, build_dir):
        return {"name": name, "exe": os.path.join(build_dir, "bench", "dialog", "quorvane_bench_dialog"),
                "program": os.path.join(build_dir, "quorvane"), "recs": [], "shown": []}

    builds = [build_of("Quorvane (Master, counting)", args.build)]
    if args.baseline:
        builds.append(build_of("Quorvane, baseline build %s" % args.baseline, args.baseline))
    out = os.path.join(args.workdir, "results.jsonl")
    if os.path.exists(out):
        os.remove(out)

    def record(rec):
        line = json.dumps(rec)
        print(line, flush=True)
        with open(out, "a") as f:
            f.write(line + "\n")

    peer_recs = []
    if args.peers:
        peers_out = os.path.join(args.workdir, "peers.jsonl")
        if os.path.exists(peers_out):
            os.remove(peers_out)
        # One peer at a time, so that the busy loops start before and end after each. A peer
        # that is not installed is left out with a note (bench/compare.sh installs them all).
        for peer in args.peers.split(","):
            if not shutil.which(peer):
                print("compare.py: %s is not installed; left out (bash scripts/setup.sh %s)" % (peer, peer),
                      file=sys.stderr)
                continue
            with BusyLoops(args.busy):
                subprocess.run([PY, os.path.join(PEERS_DIR, "peer_measure.py"), "--peers", peer,
                                "--reps", str(args.reps), "--paced-s", str(args.paced_s),
                                "--flood-s", str(args.flood_s), "--idle", str(args.idle),
                                "--settle", str(args.settle), "--payload", "slip",
                                "--workdir", os.path.join(args.workdir, "peers", peer), "--out", peers_out],
                               check=True)
        if os.path.exists(peers_out):
            peer_recs = [json.loads(l) for l in open(peers_out) if l.strip()]

    xv, xenv = start_display(args.workdir)
    ladder = []
    busy = BusyLoops(args.busy)
    try:
        busy.__enter__()
        for rep in range(1, args.reps + 1):
            for b in builds:
                if os.path.exists(b["program"]):
                    b["shown"].append(window_time_of_program(b["program"], xenv, args.workdir))
            for sc in ("paced", "flood"):
                for b in builds:
                    rec = run_quorvane(args, b["exe"], sc, LINE_RATE if sc == "paced" else 0,
                                       args.paced_s if sc == "paced" else args.flood_s, xenv, rep)
                    record(rec)
                    b["recs"].append(rec)
        for k in [float(x) for x in args.ladder.split(",") if x]:
            rec = run_quorvane(args, builds[0]["exe"], "ladder", k * LINE_RATE, args.ladder_s, xenv, 1,
                               args.ladder_tick)
            record(rec)
            ladder.append(rec)
    finally:
        busy.__exit__()
        xv.stop()

    table = summarize(peer_recs, [(b["name"], b["recs"], ladder if i == 0 else [], med(b["shown"]))
                                  for i, b in enumerate(builds)])
    notes = ("\nCPU: seconds of CPU per second of feeding, of the program itself + its drawing host "
             "(Xvfb; tmux for picocom). Medians of %d runs (min-max). Quorvane at 3840 B/s: every frame is an LED packet "
             "that it decodes, counts and shows; the peers only show bytes.\n" % args.reps)
    heading = ("Quiet machine: nothing run beside the programs.\n" if not args.busy else
               "Busy machine: %d busy loop%s (sh -c 'while :; do :; done') beside every program measured, "
               "started before its runs and ended after them; the machine has %d cores.\n"
               % (args.busy, "" if args.busy == 1 else "s", os.cpu_count()))
    table = heading + "\n" + table
    with open(os.path.join(args.workdir, "table.md"), "w") as f:
        f.write(table + "\n" + notes)
    print()
    print(table)
    print(notes)
    print("records: %s" % args.workdir)


if __name__ == "__main__":
    main()
