#!/usr/bin/env bash
# A PostgreSQL killed outright (kill -9 of the postmaster) is started again by
# start.sh: REST answers again, with the row it acknowledged before the kill,
# and SIGTERM still stops everything.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
BUILD_DIR=$1

dir=$(mktemp -d /tmp/vorlune-pg-restart.XXXXXX)
chmod 711 "$dir"  # run as root, PostgreSQL (the postgres user) reaches its folder through it
data="$dir/data"
backend_pid=""
cleanup() {
  if [ -n "$backend_pid" ]; then stop_backend "$backend_pid"; fi
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  tail -n 30 "$dir/log" >&2
  exit 1
}

# Another suite may take a probed port before the backend binds it: then other ports.
for _ in 1 2 3 4 5; do
  port=$(free_port_block 2)
  "$ROOT/localbackend/start.sh" "$data" --port "$port" --pg-port $((port + 1)) \
    --build-dir "$BUILD_DIR" >>"$dir/log" 2>&1 &
  backend_pid=$!
  started=0
  wait_for_backend "$backend_pid" "$data/env" 180 || started=$?
  [ "$started" -eq 0 ] && break
  stop_backend "$backend_pid"
  backend_pid=""
  [ "$started" -eq 1 ] || fail "the backend did not start"
done
[ -n "$backend_pid" ] || fail "the backend found no free ports"
set -a
# shellcheck disable=SC1091
source "$data/env"
set +a

session=$(curl -s -X POST -H "apikey: $SUPABASE_ANON_KEY" -H "Content-Type: application/json" \
  -d '{"email":"restart@example.com","password":"restart-password-1"}' "$SUPABASE_URL/auth/v1/signup")
token=$(sed -n 's/.*"access_token":"\([^"]*\)".*/\1/p' <<<"$session")
[ -n "$token" ] || fail "sign-up answered $session"
rest() { curl -s -H "apikey: $SUPABASE_ANON_KEY" -H "Authorization: Bearer $token" "$@"; }
code=$(rest -o /dev/null -w '%{http_code}' -X POST -H "Content-Type: application/json" \
  -H "Prefer: return=minimal" -d '{"name":"acknowledged before the kill"}' "$SUPABASE_URL/rest/v1/tag")
[ "$code" = 201 ] || fail "the write answered $code"

postmaster=$(head -n 1 "$data/pg/postmaster.pid")
kill -9 "$postmaster" || fail "no postmaster $postmaster"
answer=""
for _ in $(seq 1 600); do  # 120 s at most
  answer=$(rest -w ' %{http_code}' "$SUPABASE_URL/rest/v1/tag?select=name")
  [[ "$answer" == *" 200" ]] && break
  kill -0 "$backend_pid" 2>/dev/null || fail "start.sh stopped after the kill"
  sleep 0.2
done
[ "$answer" = '[{"name":"acknowledged before the kill"}] 200' ] || fail "after the kill REST answered: $answer"
restarted=$(head -n 1 "$data/pg/postmaster.pid")
[ "$restarted" != "$postmaster" ] || fail "the postmaster is still $postmaster"

# SIGTERM stops the gateway and the new postmaster, and nothing starts PostgreSQL again.
kill -TERM "$backend_pid"
for _ in $(seq 1 300); do kill -0 "$backend_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$backend_pid" 2>/dev/null && fail "start.sh still runs 30 s after SIGTERM"
backend_pid=""
kill -0 "$restarted" 2>/dev/null && fail "PostgreSQL $restarted still runs after start.sh stopped"
[ ! -e "$data/pg/postmaster.pid" ] || fail "a postmaster runs after start.sh stopped: $(cat "$data/pg/postmaster.pid")"
grep -qF "PostgreSQL exited with status" "$dir/log" || fail "the restart was not logged"
echo "PASS PostgreSQL started again with what it acknowledged"
