#!/usr/bin/env python3
"""What a network port costs quorvane-cli, and what it does under servers that misbehave.

    python3 bench/network_read.py [--build DIR] [--runs N] [--faults] [--only NAME ...]

Timings: `hyperfine -N --runs N` medians of `quorvane-cli read` and `write --channel 5
--verify` against the module simulator's master module, on its pseudo-terminal (local), and
through three servers on loopback in front of that terminal: Debian's ser2net (rfc2217://),
pyserial's RFC 2217 server side (tests/support/rfc2217_server.py, rfc2217://) and socat
(tcp://). pyserial's example server takes the next client only once the last one's reader
has ended (up to 3 s later), so each of its runs is prepared by a 3.5 s pause that is not
timed.

--faults: each hostile server mode (tests/support/hostile_telnet.py) against one command,
with nothing behind the server: wall time (the command is killed at 60 s), exit code and
peak memory (VmHWM, read every 5 ms while it runs), beside a quiet run against a
well-behaved server.

Needs hyperfine (bash scripts/setup.sh hyperfine), ser2net, python3-serial and socat
(scripts/setup.sh), and a built tree (bash scripts/build.sh build).
"""

import argparse
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SUPPORT = os.path.join(ROOT, "tests", "support")
PYTHON = "/usr/bin/python3"  # Debian's, with python3-serial


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(port, proc, what):
    """Waits until something listens on 127.0.0.1:port, by the kernel's table (a probe
    connection would make ser2net open the device)."""
    wanted = "0100007F:%04X" % port
    end = time.monotonic() + 30
    while time.monotonic() < end:
        if proc.poll() is not None:
            sys.exit(f"{what} ended at its start")
        with open("/proc/net/tcp") as table:
            if any(line.split()[1] == wanted and line.split()[3] == "0A" for line in table.readlines()[1:]):
                return
        time.sleep(0.01)
    sys.exit(f"{what} does not listen on {port}")


def read_port_file(path, proc, what):
    end = time.monotonic() + 30
    while time.monotonic() < end:
        if os.path.exists(path):
            return int(open(path).read())
        if proc.poll() is not None:
            sys.exit(f"{what} ended at its start")
        time.sleep(0.01)
    sys.exit(f"{what} does not say its port")


class Servers:
    """The simulator and the servers in front of its master module, stopped at the end."""

    def __init__(self, build, work):
        self.work = work
        self.procs = []
        sim = os.path.join(build, "sim", "quorvane-sim")
        log = open(os.path.join(work, "sim.log"), "w+")
        self.start([sim, "--modules", "1", "--state-dir", work], log)
        end = time.monotonic() + 30
        device = None
        while device is None and time.monotonic() < end:
            log.seek(0)
            match = re.search(r"QUORVANE_COM1=(\S+)", log.read())
            device = match.group(1) if match else None
            time.sleep(0.01)
        if device is None:
            sys.exit("the simulator did not start")
        self.device = device

    def start(self, argv, out):
        proc = subprocess.Popen(argv, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                start_new_session=True)
        self.procs.append(proc)
        return proc

    def ser2net(self):
        port = free_port()
        config = os.path.join(self.work, "ser2net.yaml")
        with open(config, "w") as f:
            f.write("%YAML 1.1\n---\nconnection: &rfc2217\n"
                    f"  accepter: telnet(rfc2217),tcp,127.0.0.1,{port}\n"
                    f"  connector: serialdev,{self.device},9600n81,local\n")
        proc = self.start(["/usr/sbin/ser2net", "-n", "-u", "-P", os.path.join(self.work, "ser2net.pid"), "-c",
                           config], open(os.path.join(self.work, "ser2net.log"), "w"))
        wait_listening(port, proc, "ser2net")
        return f"rfc2217://127.0.0.1:{port}"

    def pyserial(self):
        port_file = os.path.join(self.work, "pyserial.port")
        proc = self.start([PYTHON, os.path.join(SUPPORT, "rfc2217_server.py"), self.device, "--port-file",
                           port_file], open(os.path.join(self.work, "pyserial.log"), "w"))
        return f"rfc2217://127.0.0.1:{read_port_file(port_file, proc, 'pyserial')}"

    def socat(self):
        port = free_port()
        # -t 0: each connection's process ends with it, instead of reading the device 0.5 s
        # longer and taking the next connection's answer.
        proc = self.start(["socat", "-t", "0", f"TCP-LISTEN:{port},bind=127.0.0.1,reuseaddr,fork", f"OPEN:{self.device},rawer"],
                          open(os.path.join(self.work, "socat.log"), "w"))
        wait_listening(port, proc, "socat")
        return f"tcp://127.0.0.1:{port}"

    def stop(self, keep=0):
        """Stops the servers started after the first keep (the simulator is the first)."""
        while len(self.procs) > keep:
            proc = self.procs.pop()
            try:
                os.killpg(proc.pid, 9)
            except ProcessLookupError:
                pass
            proc.wait()


def hyperfine_median(command, runs, prepare, env, work):
    out = os.path.join(work, "hyperfine.json")
    argv = ["hyperfine", "-N", "--runs", str(runs), "--export-json", out, "--style", "none"]
    if prepare:
        argv += ["--prepare", prepare]
    subprocess.run(argv + [command], check=True, env=env, stdout=subprocess.DEVNULL)
    return json.load(open(out))["results"][0]["median"]


def timings(args, cli, work):
    servers = Servers(args.build, work)
    env = dict(os.environ, QUORVANE_COM1=servers.device)
    rows = []
    try:
        for name, start, prepare in (("local", lambda: "COM1", None), ("ser2net", servers.ser2net, None),
                                     ("pyserial", servers.pyserial, "sleep 3.5"), ("socat", servers.socat, None)):
            if args.only and name not in args.only:
                continue
            url = start()
            read = hyperfine_median(f"{cli} read --port {url}", args.runs, prepare, env, work)
            write = hyperfine_median(f"{cli} write --port {url} --channel 5 --verify", args.runs, prepare, env, work)
            rows.append((name, url.split(":")[0] if "://" in url else "device", read, write))
            servers.stop(keep=1)  # pyserial's server holds the device while it runs
    finally:
        servers.stop()
    print(f"hyperfine -N --runs {args.runs}, medians ({cli})")
    print(f"{'through':10} {'port':8} {'read':>9} {'write --verify':>15}")
    for name, kind, read, write in rows:
        print(f"{name:10} {kind:8} {read * 1000:7.1f}ms {write * 1000:13.1f}ms")


FAULTS = (
    # mode and its options, the command (its --port is added)
    (["good", "--com-port"], ["read", "--timeout-ms", "1000"]),
    (["nop-flood", "--com-port"], ["monitor", "--duration", "2"]),
    (["notify-flood", "--com-port"], ["read", "--timeout-ms", "1000"]),
    (["option-storm", "--com-port"], ["linktest", "--count", "3"]),
    (["do-storm", "--com-port"], ["read", "--timeout-ms", "1000"]),
    (["sb-no-se", "--com-port"], ["read", "--timeout-ms", "1000"]),
    (["no-read", "--com-port"], ["linktest", "--count", "3"]),
    (["pour", "--com-port"], ["read", "--timeout-ms", "1000"]),
    (["refuse", "--com-port"], ["read"]),
    (["accept-late", "--com-port", "--accept-delay", "1.5"], ["read", "--timeout-ms", "1000"]),
    (["close-message"], ["read"]),
    (["close-message", "--raw"], ["read"]),
)


def high_water_kb(pid):
    """The process's peak resident memory so far (VmHWM), 0 once it has ended. Read from
    /proc while it runs: the kernel's count at the end (wait4) includes the copy of this
    script that the fork made before the exec."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def faults(args, cli, work):
    print(f"{'server':44} {'command':28} {'wall':>8} {'exit':>5} {'peak RSS':>10}  last line of stderr")
    for server, command in FAULTS:
        port_file = os.path.join(work, "hostile.port")
        if os.path.exists(port_file):
            os.remove(port_file)
        proc = subprocess.Popen([PYTHON, os.path.join(SUPPORT, "hostile_telnet.py")] + server +
                                ["--port-file", port_file], stdout=subprocess.DEVNULL, start_new_session=True)
        try:
            port = read_port_file(port_file, proc, "hostile_telnet.py")
            scheme = "tcp" if "--raw" in server else "rfc2217"
            err_path = os.path.join(work, "stderr")
            start = time.monotonic()
            with open(err_path, "w") as err_file:
                child = subprocess.Popen([cli] + command + ["--port", f"{scheme}://127.0.0.1:{port}"],
                                         stdout=subprocess.DEVNULL, stderr=err_file)
            code, peak = "kill", 0
            while time.monotonic() - start < 60:
                peak = max(peak, high_water_kb(child.pid))
                pid, status = os.waitpid(child.pid, os.WNOHANG)
                if pid:
                    code = str(os.waitstatus_to_exitcode(status))
                    break
                time.sleep(0.005)
            else:
                child.kill()
                child.wait()
            wall = time.monotonic() - start
            err = open(err_path, "rb").read()
        finally:
            os.killpg(proc.pid, 9)
            proc.wait()
        lines = err.decode(errors="replace").strip().splitlines()
        print(f"{' '.join(server):44} {' '.join(command):28} {wall:7.2f}s {code:>5} {peak / 1024:8.1f}MB  "
              f"{lines[-1][-90:] if lines else ''}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--faults", action="store_true")
    parser.add_argument("--only", nargs="*", help="local, ser2net, pyserial, socat")
    args = parser.parse_args()
    cli = os.path.join(os.path.abspath(args.build), "quorvane-cli")
    with tempfile.TemporaryDirectory(prefix="quorvane-netbench-") as work:
        if args.faults:
            faults(args, cli, work)
        else:
            if not shutil.which("hyperfine"):
                sys.exit("hyperfine is missing: bash scripts/setup.sh hyperfine")
            timings(args, cli, work)


if __name__ == "__main__":
    main()
