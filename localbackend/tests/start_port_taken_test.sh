#!/usr/bin/env bash
# start.sh on a port another program holds (the suite's own gateway and
# database) stops at once and says which port and what moves it; on a value
# that is no port it stops before that.
set -uo pipefail
START="$(dirname "${BASH_SOURCE[0]}")/../start.sh"
BUILD_DIR=$1
status=0

# A value that is no port (outside 1-65535, not a decimal number, empty) stops
# it before anything is built, written or started, with status 2.
check_no_port() { # check_no_port OPTION VALUE OTHER-ARGS...
  local option=$1 value=$2 dir out rc=0; shift 2
  dir=$(mktemp -d /tmp/vorlune-bad-port.XXXXXX)
  out=$(timeout 60 "$START" "$dir/data" --build-dir "$dir/build" "$@" "$option" "$value" 2>&1) || rc=$?
  local expected="start.sh: $option must be a port number from 1 to 65535, got '$value'"
  if [ "$rc" -ne 2 ] || [ "$out" != "$expected" ] || [ -e "$dir/data" ] || [ -e "$dir/build" ]; then
    echo "FAIL $option '$value': status $rc, output:"
    echo "$out"
    status=1
  fi
  rm -rf "$dir"
}
for bad in "" 0 65536 70000 -1 abc 12a 080; do
  check_no_port --port "$bad" --pg-port 54322
  check_no_port --pg-port "$bad" --port 54321
  if [ -n "$bad" ]; then check_no_port --confirm-port "$bad"; fi  # empty: no confirming gateway
done
[ "$status" -eq 0 ] && echo "PASS values that are no port"

if [ -z "${SUPABASE_URL:-}" ] || [ -z "${DATABASE_URL:-}" ]; then
  [ "$status" -eq 0 ] || exit 1
  echo "SKIP: the taken ports need scripts/test.sh"
  exit 77
fi
api_port=${SUPABASE_URL##*:}
pg_port=$(sed -E 's|.*@[^:]+:([0-9]+)/.*|\1|' <<<"$DATABASE_URL")
check() { # check WHAT EXPECTED-TEXT ARGS...
  local what=$1 expected=$2; shift 2
  local dir out rc=0
  dir=$(mktemp -d /tmp/vorlune-port-taken.XXXXXX)
  out=$(timeout 60 "$START" "$dir" --build-dir "$BUILD_DIR" "$@" 2>&1) || rc=$?
  rm -rf "$dir"
  if [ "$rc" -ne 1 ] || ! grep -qF -- "$expected" <<<"$out"; then
    echo "FAIL $what: status $rc, output:"
    echo "$out"
    status=1
  else
    echo "PASS $what"
  fi
}
# A free port for the part that is not under test.
free=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
check "the gateway's port" "port $api_port (the gateway) is already in use by another program; choose a free one with VORLUNE_PORT=<port>" \
  --port "$api_port" --pg-port "$free"
check "the database's port" "port $pg_port (PostgreSQL) is already in use by another program; choose a free one with VORLUNE_PG_PORT=<port>" \
  --port "$free" --pg-port "$pg_port"
exit $status
