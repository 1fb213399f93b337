#!/usr/bin/env python3
"""Does the dialog wait for the network? Runs build/bench/dialog/quorvane_network_stall (the
real dialog offscreen, see its header) once per peer and prints one row per run:

    bench/network_dialog.py BUILD_DIR [--seconds 5] [--runs 1] [--deadline 120]
                            [--peers local,ser2net,good,nop-flood,...] [--hostile PATH]

Peers: "local" (a pseudo-terminal of the program's own), "ser2net" (Debian's ser2net,
RFC 2217 on a free loopback port, serving a pseudo-terminal of this script's whose far end
is read and dropped), "pyserial" (pyserial's RFC 2217 server side in the shape of its
documented example, when python3-serial is installed), and every mode of the tests'
hostile Telnet server (tests/support/hostile_telnet.py MODE --com-port), "good" being its
well-behaved mode, the quiet run the others' memory is compared with.

Columns: open = Port Setting → OK, the click's return; title = the same to the mode's
title; LED1 = the longest "LED1 On" click (a write); other = the longest Master click;
pass = the longest pass of the dialog's event loop during the clicks; reopen = Port Setting
→ OK again; peak = peak resident memory, and its difference from the quiet run. A run that
has not ended by --deadline seconds is killed and shown as frozen, with the step it was in
for how long, and the longest of each step it had finished before.
"""

import argparse
import json
import os
import pty
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
HOSTILE_MODES = ("nop-flood", "notify-flood", "option-storm", "do-storm", "sb-no-se", "no-read", "accept-late",
                 "refuse", "close-message", "flap", "pour")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    """Whether something listens on 127.0.0.1:port, from the kernel's table (a probe
    connection would make ser2net open its device)."""
    wanted = "0100007F:%04X" % port
    with open("/proc/net/tcp") as table:
        return any(line.split()[1] == wanted and line.split()[3] == "0A" for line in list(table)[1:])


def wait_until(predicate, what, timeout=30.0):
    end = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > end:
            raise RuntimeError(f"timed out waiting for {what}")
        time.sleep(0.01)


class FarEnd:
    """A pseudo-terminal whose far end is read and dropped, for a server to serve."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        self.path = os.ttyname(self.slave)
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        try:
            while os.read(self.master, 4096):
                pass
        except OSError:
            pass


class Peer:
    """A server started for one run; url is what COM1 names (None: the program's own pty)."""

    def __init__(self, name, hostile, work):
        self.name, self.proc, self.url = name, None, None
        if name == "local":
            return
        if name == "ser2net":
            self.far = FarEnd()
            port = free_port()
            config = os.path.join(work, "ser2net.yaml")
            with open(config, "w") as f:
                f.write("%YAML 1.1\n---\nconnection: &com1\n"
                        f"  accepter: telnet(rfc2217),tcp,127.0.0.1,{port}\n"
                        f"  connector: serialdev,{self.far.path},9600n81,local\n")
            self.proc = subprocess.Popen(["/usr/sbin/ser2net", "-n", "-u", "-P", os.path.join(work, "pid"), "-c",
                                          config], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_until(lambda: listening(port), "ser2net to listen")
        elif name == "pyserial":
            self.far = FarEnd()
            port = free_port()
            self.proc = subprocess.Popen([sys.executable, "-c", PYSERIAL_SERVER, self.far.path, str(port)],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_until(lambda: listening(port), "pyserial's server to listen")
        else:
            port_file = os.path.join(work, f"{name}.port")
            self.proc = subprocess.Popen([sys.executable, hostile, name, "--com-port", "--port-file", port_file],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_until(lambda: os.path.exists(port_file) and open(port_file).read().strip(), "the server's port")
            port = int(open(port_file).read().strip())
        self.url = f"rfc2217://127.0.0.1:{port}"

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


# pyserial's RFC 2217 server side, in the shape of its documented example server (one client
# at a time; the serial port opened once).
PYSERIAL_SERVER = r"""
import socket, sys, threading, serial, serial.rfc2217
port = serial.serial_for_url(sys.argv[1], do_not_open=True)
port.timeout = 0.5
port.open()
server = socket.socket(); server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(sys.argv[2]))); server.listen(1)
while True:
    client, _ = server.accept()
    client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    manager = serial.rfc2217.PortManager(port, client)
    alive = [True]
    def reader():
        while alive[0]:
            data = port.read(port.in_waiting or 1)
            if data:
                try: client.sendall(b"".join(manager.escape(data)))
                except OSError: break
    thread = threading.Thread(target=reader, daemon=True); thread.start()
    while True:
        try: data = client.recv(1024)
        except OSError: break
        if not data: break
        port.write(b"".join(manager.filter(data)))
    alive[0] = False; thread.join(); client.close()
"""


def run_one(program, peer, seconds, deadline):
    """The program's figures, or where it froze: the steps it finished and the one it was in
    when killed at the deadline."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    env.pop("QUORVANE_COM1", None)
    if peer.url:
        env["QUORVANE_COM1"] = peer.url
    started = time.monotonic()
    proc = subprocess.Popen([program, "--seconds", str(seconds)], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, env=env, text=True)
    lines = []

    def read():
        for line in proc.stdout:
            if line.startswith("{"):
                lines.append((time.monotonic(), json.loads(line)))

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    try:
        proc.wait(timeout=deadline)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        reader.join()
        steps = [event for _, event in lines]
        last = lines[-1][0] if lines else started
        done = [e["step"] for e in steps]
        next_step = "open" if not done else ("reopen or a click" if done[-1] != "reopen" else "the end")
        return {"frozen_in": next_step, "frozen_s": round(time.monotonic() - last, 1), "steps": steps}
    reader.join()
    for _, event in lines:
        if event.get("summary"):
            return event
    return {"exit": proc.returncode, "steps": [event for _, event in lines]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--deadline", type=float, default=120.0)
    parser.add_argument("--peers", default="local,ser2net,pyserial,good," + ",".join(HOSTILE_MODES))
    parser.add_argument("--hostile", default=os.path.join(HERE, "..", "tests", "support", "hostile_telnet.py"))
    args = parser.parse_args()
    program = os.path.join(args.build, "bench", "dialog", "quorvane_network_stall")
    peers = args.peers.split(",")
    if "pyserial" in peers:
        try:
            import serial.rfc2217  # noqa: F401
        except ImportError:
            print("pyserial is not installed (python3-serial): its server is left out", file=sys.stderr)
            peers.remove("pyserial")
    if "ser2net" in peers and not os.access("/usr/sbin/ser2net", os.X_OK):
        print("ser2net is not installed: left out", file=sys.stderr)
        peers.remove("ser2net")
    rows = []
    with tempfile.TemporaryDirectory(prefix="quorvane-network-dialog-") as work:
        for run in range(args.runs):
            for name in peers:
                peer = Peer(name, args.hostile, work)
                try:
                    result = run_one(program, peer, args.seconds, args.deadline)
                finally:
                    peer.stop()
                result["peer"] = name
                rows.append(result)
                print(json.dumps(result), flush=True)
    quiet = [r["peak_rss_kB"] for r in rows if r["peer"] == "good" and "peak_rss_kB" in r]
    quiet_kb = sorted(quiet)[len(quiet) // 2] if quiet else None
    print()
    print(f"{'peer':14} {'open':>8} {'title':>8} {'LED1':>8} {'other':>8} {'pass':>8} {'reopen':>8} "
          f"{'peak MB':>8} {'vs good':>8} boxes")
    for r in rows:
        if "frozen_in" in r:
            worst = {}
            for e in r["steps"]:
                worst[e["step"]] = max(worst.get(e["step"], 0), e["ms"])
            done = ", ".join(f"{k} {v:.0f}" for k, v in worst.items())
            print(f"{r['peer']:14} frozen in {r['frozen_in']} for {r['frozen_s']} s (killed); before: {done or '-'}")
            continue
        if "peak_rss_kB" not in r:
            print(f"{r['peer']:14} ended without figures: {r}")
            continue
        delta = f"{(r['peak_rss_kB'] - quiet_kb) / 1024:+.1f}" if quiet_kb else "-"
        print(f"{r['peer']:14} {r['open_ms']:8.0f} {r['title_ms']:8.0f} {r['led_click_max_ms']:8.1f} "
              f"{r['other_click_max_ms']:8.1f} {r['longest_pass_ms']:8.1f} {r['reopen_ms']:8.0f} "
              f"{r['peak_rss_kB'] / 1024:8.1f} {delta:>8} {r['boxes']}")
    print("(milliseconds; open/title/reopen include the opening's quarter-second pause on the line)")


if __name__ == "__main__":
    main()
