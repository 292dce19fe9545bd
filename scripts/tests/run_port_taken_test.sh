#!/usr/bin/env bash
# scripts/run.sh with one of the local backend's ports held by another program,
# or set to a value that is no port: it stops before installing or building,
# with one line naming the port and the variable that moves it, and writes
# nothing into the data folder.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }

dir="$(mktemp -d /tmp/vorlune-run-port.XXXXXX)"
holder=""
cleanup() {
  if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

# Another program listening on the first port of a free pair.
pair="$(free_port_block 2)"
python3 -c 'import signal, socket, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(64); signal.pause()' "$pair" </dev/null >/dev/null 2>&1 &
holder=$!
for _ in $(seq 1 200); do port_is_free "$pair" || break; kill -0 "$holder" || fail "no listener"; sleep 0.05; done
port_is_free "$pair" && fail "the listener did not come up on $pair"
free=$((pair + 1))

# check GATEWAY_PORT PG_PORT EXPECTED-LINE [STATUS (default 1)]
check() {
  local rc=0 out
  out="$(VORLUNE_DATA_DIR="$dir/data" BUILD_DIR="$dir/build" VORLUNE_PORT="$1" VORLUNE_PG_PORT="$2" \
    timeout 60 bash "$ROOT/scripts/run.sh" 2>&1)" || rc=$?
  [ "$rc" -eq "${4:-1}" ] || fail "ports '$1' '$2': status $rc, output: $out"
  [ "$out" = "$3" ] || fail "not the one line expected: $out"
  [ ! -e "$dir/build" ] || fail "it configured or built"
  [ ! -e "$dir/data" ] || fail "it wrote into the data folder"
}
check "$pair" "$free" "run.sh: port $pair (the gateway) is already in use by another program; choose a free one with VORLUNE_PORT=<port> (start.sh: --port <port>)"
check "$free" "$pair" "run.sh: port $pair (PostgreSQL) is already in use by another program; choose a free one with VORLUNE_PG_PORT=<port> (start.sh: --pg-port <port>)"
echo "run.sh stops on a taken port before it builds"

# A value that is no port (outside 1-65535, or not a decimal number) stops it
# as early, with status 2: never probed (70000 would probe 4464) nor built on.
for bad in 0 65536 70000 -1 abc 12a 080 "8 0"; do
  check "$bad" "$free" "run.sh: VORLUNE_PORT must be a port number from 1 to 65535, got '$bad'" 2
  check "$free" "$bad" "run.sh: VORLUNE_PG_PORT must be a port number from 1 to 65535, got '$bad'" 2
done
echo "run.sh refuses a value that is no port before it builds"
