#!/usr/bin/env bash
# One settings read three ways, as processes (hyperfine -N) and by their peak RSS: quorvane-cli
# read, the Python package's read_settings(), and a short pyserial script; over RFC 2217
# through ser2net to the simulator's module 1, and on the module's terminal directly. Then
# read_settings() on a session held open, which only the package offers.
#   bash scripts/setup.sh hyperfine python3-serial; bash bench/python_read.sh [RUNS]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
HERE=$ROOT/bench/python_read
WORK=$(mktemp -d)
cd "$WORK"
"$ROOT/build/sim/quorvane-sim" --quiet --state-dir state --modules 2 --info bench.env >sim.log 2>&1 &
SIM=$!
trap 'kill $SIM ${S2N:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$WORK"' EXIT
while [ ! -s bench.env ]; do sleep 0.05; done
DEV=$(sed -n 's/^QUORVANE_COM1=//p' bench.env)
PORT=47217
cat >ser2net.yaml <<EOT
%YAML 1.1
---
connection: &rfc2217
  accepter: telnet(rfc2217),tcp,127.0.0.1,$PORT
  connector: serialdev,$DEV,9600n81,local
EOT
/usr/sbin/ser2net -n -u -P "$WORK/ser2net.pid" -c "$WORK/ser2net.yaml" >ser2net.log 2>&1 &
S2N=$!
while ! grep -q ":$(printf %04X $PORT) 00000000:0000 0A" /proc/net/tcp; do sleep 0.05; done
URL=rfc2217://127.0.0.1:$PORT
export PYTHONPATH=$ROOT/build/python
# ser2net leaves the modem-line requests of a "local" port unanswered: pyserial is told to
# ignore them (it would fail after 3 s), quorvane-cli waits its 500 ms for each and goes on.
CMDS=("$ROOT/build/quorvane-cli read --port $URL --json"
      "/usr/bin/python3 $HERE/quorvane_read.py $URL"
      "/usr/bin/python3 $HERE/pyserial_read.py $URL?ign_set_control"
      "$ROOT/build/quorvane-cli read --port $DEV --json"
      "/usr/bin/python3 $HERE/quorvane_read.py $DEV")
hyperfine -N --warmup 3 --runs "${1:-20}" "${CMDS[@]}" 2> >(grep -v "did not answer SET-CONTROL" >&2)
for c in "${CMDS[@]}"; do /usr/bin/time -f "%M KB max RSS: $c" $c 2>&1 >/dev/null | grep "max RSS"; done
/usr/bin/python3 "$HERE/quorvane_loop.py" "$URL" 50
/usr/bin/python3 "$HERE/quorvane_loop.py" "$DEV" 50
