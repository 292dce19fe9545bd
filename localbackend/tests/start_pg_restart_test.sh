#!/usr/bin/env bash
# A PostgreSQL killed outright (kill -9 of the postmaster) is started again by
# start.sh: REST answers again, with the row it acknowledged before the kill,
# and SIGTERM still stops everything. A gateway killed is started again too.
# The bound on restarts counts outages, not starts: with --max-restarts 1 an
# exit followed by failed starts is one restart, a second exit within the
# window stops everything, and one after the window is started again.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
BUILD_DIR=$1
PG_BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}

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
  tail -n 40 "$dir/log" >&2
  exit 1
}

# Stand-ins for postgres and the gateway that refuse as many starts as their
# file says (the test writes it), then run the real program in their place;
# the last start's process id goes to PID-FILE. A print of the keys passes.
refusing() { # refusing REAL COUNT-FILE PID-FILE
  printf '#!/usr/bin/env bash\n[ "${*: -1}" = --print-keys ] && exec %q "$@"\necho $$ > %q\nn=$(cat %q)\nif [ "$n" -gt 0 ]; then\n  echo $((n - 1)) > %q\n  echo "test: start refused" >&2\n  exit 1\nfi\nexec %q "$@"\n' \
    "$1" "$3" "$2" "$2" "$1"
}
mkdir -p "$dir/pgbin" "$dir/build/localbackend"
for f in "$PG_BIN"/*; do ln -s "$f" "$dir/pgbin/"; done
rm "$dir/pgbin/postgres"
refusing "$PG_BIN/postgres" "$dir/pg-refusals" "$dir/pg-started" >"$dir/pgbin/postgres"
refusing "$BUILD_DIR/localbackend/vorlune-local-backend" "$dir/gw-refusals" "$dir/gw-started" \
  >"$dir/build/localbackend/vorlune-local-backend"
chmod 755 "$dir/pgbin/postgres" "$dir/build/localbackend/vorlune-local-backend"
for f in pg-refusals gw-refusals pg-started gw-started; do echo 0 >"$dir/$f"; chmod 666 "$dir/$f"; done

start_backend() { # start_backend START-OPTIONS...
  # Another suite may take a probed port before the backend binds it: then other ports.
  for _ in 1 2 3 4 5; do
    port=$(free_port_block 2)
    PG_BIN="$dir/pgbin" "$ROOT/localbackend/start.sh" "$data" --port "$port" --pg-port $((port + 1)) \
      --build-dir "$dir/build" "$@" >>"$dir/log" 2>&1 &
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
}
rest() { curl -s -H "apikey: $SUPABASE_ANON_KEY" -H "Authorization: Bearer $token" "$@"; }
# Waits until REST answers with the row again (120 s at most), start.sh running all along.
answers_again() { # answers_again WHAT
  local answer=""
  for _ in $(seq 1 600); do
    answer=$(rest -w ' %{http_code}' "$SUPABASE_URL/rest/v1/tag?select=name")
    [[ "$answer" == *" 200" ]] && break
    kill -0 "$backend_pid" 2>/dev/null || fail "start.sh stopped after $1"
    sleep 0.2
  done
  [ "$answer" = '[{"name":"acknowledged before the kill"}] 200' ] || fail "after $1 REST answered: $answer"
}
kill_postmaster() {
  postmaster=$(head -n 1 "$data/pg/postmaster.pid")
  kill -9 "$postmaster" || fail "no postmaster $postmaster"
}
log_has() { grep -cF -- "$1" "$dir/log"; }

# --- one restart allowed in ten minutes ---------------------------------------
start_backend --max-restarts 1 --restart-window 600
session=$(curl -s -X POST -H "apikey: $SUPABASE_ANON_KEY" -H "Content-Type: application/json" \
  -d '{"email":"restart@example.com","password":"restart-password-1"}' "$SUPABASE_URL/auth/v1/signup")
token=$(sed -n 's/.*"access_token":"\([^"]*\)".*/\1/p' <<<"$session")
[ -n "$token" ] || fail "sign-up answered $session"
code=$(rest -o /dev/null -w '%{http_code}' -X POST -H "Content-Type: application/json" \
  -H "Prefer: return=minimal" -d '{"name":"acknowledged before the kill"}' "$SUPABASE_URL/rest/v1/tag")
[ "$code" = 201 ] || fail "the write answered $code"

# PostgreSQL killed, then three of its starts failing: one outage.
echo 3 >"$dir/pg-refusals"
kill_postmaster
answers_again "the kill of PostgreSQL and three failed starts"
[ "$(cat "$dir/pg-refusals")" = 0 ] || fail "start.sh did not try the starts it was refused"
[ "$(log_has "PostgreSQL did not start (status 1); trying again in a second")" = 3 ] ||
  fail "the failed starts were not logged"

# A gateway killed, then three of its starts failing: one outage of the gateways.
gateway=$(cat "$dir/gw-started")
echo 3 >"$dir/gw-refusals"
kill -9 "$gateway" || fail "no gateway $gateway"
answers_again "the kill of the gateway and three failed starts"
[ "$(cat "$dir/gw-refusals")" = 0 ] || fail "start.sh did not try the gateway's starts it was refused"
[ "$(log_has "; starting it again")" = 2 ] || fail "the restarts were not logged"

# A second exit within the window: start.sh stops everything.
kill_postmaster
for _ in $(seq 1 600); do kill -0 "$backend_pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$backend_pid" 2>/dev/null && fail "start.sh still runs after a second exit of PostgreSQL within the window"
rc=0
wait "$backend_pid" || rc=$?
backend_pid=""
[ "$rc" = 1 ] || fail "start.sh ended with status $rc"
grep -qE "PostgreSQL keeps exiting \(status [0-9]+\): 2 times within 600 s; shutting down" "$dir/log" ||
  fail "the end was not logged"
kill -0 "$(cat "$dir/gw-started")" 2>/dev/null && fail "the gateway still runs after start.sh stopped"
[ ! -e "$data/pg/postmaster.pid" ] || ! kill -0 "$(head -n 1 "$data/pg/postmaster.pid")" 2>/dev/null ||
  fail "a postmaster runs after start.sh stopped"

# --- one restart allowed in 3 s ---------------------------------------------------
start_backend --max-restarts 1 --restart-window 3
kill_postmaster
answers_again "the first kill"
# The window is what is under test: the first exit is older than it once
# 4 s have passed since REST answered again (later than start.sh saw the exit).
sleep 4
kill_postmaster
answers_again "a kill after the window"
restarted=$(head -n 1 "$data/pg/postmaster.pid")
[ "$restarted" != "$postmaster" ] || fail "the postmaster is still $postmaster"

# SIGTERM stops the gateway and the new postmaster, and nothing starts PostgreSQL again.
kill -TERM "$backend_pid"
for _ in $(seq 1 300); do kill -0 "$backend_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$backend_pid" 2>/dev/null && fail "start.sh still runs 30 s after SIGTERM"
backend_pid=""
kill -0 "$restarted" 2>/dev/null && fail "PostgreSQL $restarted still runs after start.sh stopped"
[ ! -e "$data/pg/postmaster.pid" ] || fail "a postmaster runs after start.sh stopped: $(cat "$data/pg/postmaster.pid")"
echo "PASS PostgreSQL and the gateway started again with what was acknowledged; outages bounded in a window"
