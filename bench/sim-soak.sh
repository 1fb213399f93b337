#!/usr/bin/env bash
# The simulator as a service under many short-lived PCs: quorvane-sim with 64 modules (by
# default) and 1000 clients (by default), sixteen at a time, each opening a random module's
# PC side, writing a read request or a packet, and closing at once, after reading a little,
# or after a pause of a few milliseconds. Then every module must still answer a read
# request: a module whose PC side was left unwatched after such a close ("deaf") is named.
# A soak, not a timed test: what it reports is counts.
#
#   bash bench/sim-soak.sh [clients] [modules]
#
# Builds the simulator on its own into build-sim (it needs only a C++20 compiler and CMake),
# or uses the program in QUORVANE_SIM. Exit status 1 when a module is deaf.
set -euo pipefail
cd "$(dirname "$0")/.."
clients=${1:-1000}
modules=${2:-64}
sim=${QUORVANE_SIM:-}
if [ -z "$sim" ]; then
  cmake -S sim -B build-sim -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-sim >/dev/null
  sim=build-sim/quorvane-sim
fi
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
"$sim" --modules "$modules" --state-dir "$work/state" --info "$work/info" --quiet >/dev/null 2>"$work/stderr" &
pid=$!
for _ in $(seq 100); do
  [ -s "$work/info" ] && break
  sleep 0.1
done
[ -s "$work/info" ] || { echo "quorvane-sim did not start:" >&2; cat "$work/stderr" >&2; exit 1; }

python3 - "$work/info" "$clients" <<'PY'
import concurrent.futures, os, random, select, sys, termios, time, tty

paths = [line.split("=", 1)[1].strip() for line in open(sys.argv[1]) if "=" in line]
clients = int(sys.argv[2])
READ = b"$?\r"
LED = bytes([0x02, 0x15, 0x02, 0x01, 0x01, 0x03])  # a slave module's bare LED packet

def opened(path):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    tty.setraw(fd, termios.TCSANOW)
    return fd

def read_for(fd, seconds, want=None):
    got, end = b"", time.monotonic() + seconds
    while (want is None or got.count(b"\r") < want) and time.monotonic() < end:
        if select.select([fd], [], [], max(0.0, end - time.monotonic()))[0]:
            try:
                got += os.read(fd, 512)
            except OSError:
                break
    return got

def client(n):
    rng = random.Random(n)
    path = rng.choice(paths)
    try:
        fd = opened(path)
    except OSError:
        return "refused"
    try:
        os.write(fd, rng.choice([READ, READ, LED]))
        how = rng.randrange(3)
        if how == 1:
            read_for(fd, 0.005)
        elif how == 2:
            time.sleep(rng.random() * 0.005)
    finally:
        os.close(fd)
    return "done"

with concurrent.futures.ThreadPoolExecutor(16) as pool:
    outcomes = list(pool.map(client, range(clients)))

deaf = []
for number, path in enumerate(paths, 1):
    fd = opened(path)
    try:
        os.write(fd, READ)
        if read_for(fd, 2.0, want=5).count(b"\r") < 5:
            deaf.append(number)
    finally:
        os.close(fd)
print("clients %d (%d refused an open), modules %d, deaf modules %d%s" % (
    clients, outcomes.count("refused"), len(paths), len(deaf),
    (": " + " ".join(map(str, deaf))) if deaf else ""))
sys.exit(1 if deaf else 0)
PY
