#!/usr/bin/env bash
# start.sh on a port another program holds (the suite's own gateway and
# database) stops at once and says which port and what moves it.
set -uo pipefail
if [ -z "${SUPABASE_URL:-}" ] || [ -z "${DATABASE_URL:-}" ]; then
  echo "SKIP: run through scripts/test.sh"
  exit 77
fi
START="$(dirname "${BASH_SOURCE[0]}")/../start.sh"
BUILD_DIR=$1
api_port=${SUPABASE_URL##*:}
pg_port=$(sed -E 's|.*@[^:]+:([0-9]+)/.*|\1|' <<<"$DATABASE_URL")
status=0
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
