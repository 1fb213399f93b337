#!/bin/sh
# Runs quorvane-cli against a well-behaved server on ::1 inside a network namespace that looks
# like a host with IPv4 only: loopback (127.0.0.1 and ::1) and one interface with an IPv4
# address and no IPv6 one, so that a lookup with AI_ADDRCONFIG returns no IPv6 address.
# Run it under `unshare -rn` (a user and network namespace of its own; no privilege needed):
#
#   unshare -rn sh ipv4_only_host.sh CLI ARGS...
#
# The command gets --port rfc2217://[::1]:PORT added; its exit code is the script's.
set -eu
here=$(dirname "$0")
ip link set lo up
ip link add v0 type veth peer name v1
sysctl -qw net.ipv6.conf.v0.disable_ipv6=1 net.ipv6.conf.v1.disable_ipv6=1
ip addr add 10.77.0.1/24 dev v0
ip link set v0 up
ip link set v1 up
dir=$(mktemp -d)
/usr/bin/python3 "$here/hostile_telnet.py" good --com-port --host ::1 --port-file "$dir/port" >/dev/null &
server=$!
trap 'kill $server; rm -rf "$dir"' EXIT
while [ ! -s "$dir/port" ]; do
    kill -0 $server
    sleep 0.01
done
code=0
"$@" --port "rfc2217://[::1]:$(cat "$dir/port")" || code=$?
exit $code
