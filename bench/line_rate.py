#!/usr/bin/env python3
"""line_rate.py - CPU at the line rate to the nanosecond, with the wake-ups behind it.

compare.py reads CPU from /proc/PID/stat in clock ticks (10 ms) over 20 s runs, three to a
program, and the figures of one program move by a third from run to run on a shared
machine. This tool measures only the line rate (3840 B/s of the compare feed, in 10 ms
ticks, from ../shared/peers/serial_feed.py), but finer:

  * CPU from /proc/PID/task/*/schedstat (nanoseconds on the CPU), of the program and of
    its drawing host (Xvfb, or tmux for picocom), per thread for Quorvane;
  * voluntary context switches per second (/proc/PID/task/*/status): how often the
    program sleeps and is woken, which on a virtual machine costs far more than the work
    each wake-up does;
  * the programs take turns, round after round, so that each round sees the same state of
    the machine; the medians of the rounds and each program's ratio to the first one of
    the round are printed.

Usage: python3 bench/line_rate.py [--rounds 5] [--seconds 10] NAME=PROGRAM [NAME=PROGRAM...]

PROGRAM is `picocom` (picocom in tmux, as compare.py runs it) or a build directory, whose
bench/dialog/quorvane_bench_dialog plays the operator (COM1 at 38400 8-N-1, Master).
Example, this build against the commit before and picocom:

    python3 bench/line_rate.py picocom=picocom this=build before=../base/build-bench
"""
import argparse
import os
import signal
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402  (its feeder, its Quorvane driver and the peers' tools)

pm = compare.pm
LINE_RATE = compare.LINE_RATE


def task_values(pid):
    """{thread name: (ns on the CPU, voluntary switches)} of a process's threads."""
    out = {}
    for task in os.listdir("/proc/%d/task" % pid):
        base = "/proc/%d/task/%s/" % (pid, task)
        try:
            name = open(base + "comm").read().strip()
            ns = int(open(base + "schedstat").read().split()[0])
            switches = 0
            for line in open(base + "status"):
                if line.startswith("voluntary_ctxt_switches"):
                    switches = int(line.split()[1])
        except (OSError, ValueError):
            continue
        old = out.get(name, (0, 0))
        out[name] = (old[0] + ns, old[1] + switches)
    return out


def measure(program, workdir, xenv, seconds):
    """One run at the line rate: {'own': %, 'host': %, 'switches': /s, 'threads': {name: %}}."""
    feeder, slave, stats = compare.start_feeder(workdir, LINE_RATE, seconds)
    peer = None
    quorvane = None
    try:
        if program == "picocom":
            peer = pm.Peer("picocom", slave, workdir, xenv, None)
            pid, host = peer.pid, peer.host_pid
        else:
            exe = os.path.join(program, "bench", "dialog", "quorvane_bench_dialog")
            quorvane = compare.Quorvane(exe, slave, xenv, workdir)
            if quorvane.startup.get("port_open_s") is None:
                raise RuntimeError("%s did not open the pseudo-terminal" % exe)
            pid, host = quorvane.pid, quorvane.host_pid
        time.sleep(2)
        before, host_before = task_values(pid), task_values(host)
        started = time.monotonic()
        feeder.send_signal(signal.SIGUSR1)
        pm.wait_for(lambda: os.path.exists(stats), seconds + 30, 0.005)
        wall = time.monotonic() - started
        after, host_after = task_values(pid), task_values(host)

        def ns_spent(a, b):
            return sum(v[0] for v in b.values()) - sum(v[0] for v in a.values())

        threads = {name: 100 * (v[0] - before.get(name, (0, 0))[0]) / 1e9 / wall for name, v in after.items()}
        switches = sum(v[1] - before.get(name, (0, 0))[1] for name, v in after.items()) / wall
        return {"own": 100 * ns_spent(before, after) / 1e9 / wall, "host": 100 * ns_spent(host_before, host_after) / 1e9 / wall,
                "switches": switches, "threads": threads}
    finally:
        if peer:
            peer.stop()
        if quorvane:
            quorvane.finish()
        pm.end_pid(feeder.pid)
        feeder.wait(timeout=10)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("programs", nargs="+", metavar="NAME=PROGRAM")
    args = ap.parse_args()
    programs = []
    for spec in args.programs:
        name, sep, program = spec.partition("=")
        if not sep or not program:
            ap.error("%s: expected NAME=PROGRAM" % spec)
        if program != "picocom" and not os.path.exists(
                os.path.join(program, "bench", "dialog", "quorvane_bench_dialog")):
            ap.error("%s: no bench/dialog/quorvane_bench_dialog in %s" % (name, program))
        programs.append((name, program))

    workdir = tempfile.mkdtemp(prefix="quorvane-line-rate-")
    xv, xenv = compare.start_display(workdir)
    results = {name: [] for name, _ in programs}
    try:
        for r in range(1, args.rounds + 1):
            for name, program in programs:
                rec = measure(program, workdir, xenv, args.seconds)
                results[name].append(rec)
                threads = ", ".join("%s %.3f" % (k, v) for k, v in sorted(rec["threads"].items()) if v >= 0.001)
                print("round %d %-10s %.3f + %.3f %% of a core, %3.0f switches/s (%s)" % (
                    r, name, rec["own"], rec["host"], rec["switches"], threads), flush=True)
    finally:
        xv.stop()

    first = programs[0][0]
    print()
    print("| program | CPU at 3840 B/s, %% of a core (program + X server/tmux), median (min-max) of %d rounds "
          "| switches/s | ratio to %s, median (min-max) |" % (args.rounds, first))
    print("|---|---|---|---|")
    for name, _ in programs:
        recs = results[name]
        total = [x["own"] + x["host"] for x in recs]
        ratio = [t / (f["own"] + f["host"]) for t, f in zip(total, results[first])]
        print("| %s | %.3f (%.3f-%.3f) = %.3f + %.3f | %.0f | %.2f (%.2f-%.2f) |" % (
            name, statistics.median(total), min(total), max(total), statistics.median(x["own"] for x in recs),
            statistics.median(x["host"] for x in recs), statistics.median(x["switches"] for x in recs),
            statistics.median(ratio), min(ratio), max(ratio)))


if __name__ == "__main__":
    main()
