#!/usr/bin/env bash
# Starts the local backend: a private PostgreSQL cluster plus the gateway that
# speaks the hosted service's HTTP API, all kept in DATA_DIR.
#
#   start.sh DATA_DIR [--port N] [--pg-port N] [--confirm-email] [--confirm-port N]
#            [--token-lifetime SECONDS] [--site-url URL] [--max-rows N] [--build-dir DIR]
#            [--max-restarts N] [--restart-window SECONDS]
#
# --max-rows caps the rows of one read (default 1000, as a hosted project's
# "Max rows" unless raised). PostgreSQL or a gateway that exits is started
# again, until either has exited more than --max-restarts times (default 20)
# within --restart-window seconds (default 600). Stays in the foreground.
# DATA_DIR/env appears once the gateway answers; it is removed again when the
# backend stops (SIGINT/SIGTERM).
set -euo pipefail

usage() {
  sed -n '2,15p' "$0" >&2
  exit 2
}

[ $# -ge 1 ] || usage
DATA_DIR=$1
shift
PORT=54321
PG_PORT=54322
CONFIRM_EMAIL=false
CONFIRM_PORT=""
TOKEN_LIFETIME=3600
SITE_URL="http://localhost:3000"
MAX_ROWS=1000
MAX_RESTARTS=20
RESTART_WINDOW=600
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR="$REPO/build"

while [ $# -gt 0 ]; do
  case "$1" in
    --port) PORT=$2; shift 2 ;;
    --pg-port) PG_PORT=$2; shift 2 ;;
    --confirm-email) CONFIRM_EMAIL=true; shift ;;
    --confirm-port) CONFIRM_PORT=$2; shift 2 ;;
    --token-lifetime) TOKEN_LIFETIME=$2; shift 2 ;;
    --site-url) SITE_URL=$2; shift 2 ;;
    --max-rows) MAX_ROWS=$2; shift 2 ;;
    --build-dir) BUILD_DIR=$2; shift 2 ;;
    --max-restarts) MAX_RESTARTS=$2; shift 2 ;;
    --restart-window) RESTART_WINDOW=$2; shift 2 ;;
    -h|--help) usage ;;
    *) echo "start.sh: unknown option $1" >&2; usage ;;
  esac
done

for n in "$TOKEN_LIFETIME" "$MAX_ROWS" "$MAX_RESTARTS" "$RESTART_WINDOW"; do
  [[ "$n" =~ ^[0-9]+$ ]] || { echo "start.sh: not a number: $n" >&2; exit 2; }
done

PG_BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}
log() { echo "[local-backend] $*" >&2; }

# A port another program listens on stops the start, with the line
# scripts/run.sh gives before it builds; one that is no port stops it first.
source "$REPO/scripts/lib.sh"
for option in --port:"$PORT" --pg-port:"$PG_PORT" ${CONFIRM_PORT:+--confirm-port:"$CONFIRM_PORT"}; do
  if message=$(bad_port_message "${option#*:}" "${option%%:*}"); then
    echo "start.sh: $message" >&2
    exit 2
  fi
done
refuse_taken_port() { # refuse_taken_port PORT WHAT VARIABLE OPTION (VARIABLE may be empty)
  log "$(taken_port_message "$@")"
  exit 1
}

mkdir -p "$DATA_DIR"
DATA_DIR=$(cd "$DATA_DIR" && pwd)
PGDATA="$DATA_DIR/pg"
ENV_FILE="$DATA_DIR/env"

# --- the gateway binary ------------------------------------------------------
GATEWAY="$BUILD_DIR/localbackend/vorlune-local-backend"
if [ ! -x "$GATEWAY" ]; then
  log "building the gateway in $BUILD_DIR"
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S "$REPO" -B "$BUILD_DIR" -DVORLUNE_BUILD_APP=OFF >&2
  fi
  cmake --build "$BUILD_DIR" --target vorlune-local-backend -j"$(nproc)" >&2
fi

# --- one backend per data folder ----------------------------------------------
LOCK="$DATA_DIR/start.pid"
if [ -f "$LOCK" ] && kill -0 "$(cat "$LOCK")" 2>/dev/null; then
  echo "start.sh: $DATA_DIR is in use by process $(cat "$LOCK")" >&2
  exit 1
fi
if message=$(first_taken_port_message "$PORT" "$PG_PORT"); then
  log "$message"
  exit 1
fi
if [ -n "$CONFIRM_PORT" ] && ! port_is_free "$CONFIRM_PORT"; then
  refuse_taken_port "$CONFIRM_PORT" "the confirming gateway" "" --confirm-port
fi
echo $$ > "$LOCK"
rm -f "$ENV_FILE"

# PostgreSQL refuses to run as root: run it as the postgres user then.
AS_ROOT=false
if [ "$(id -u)" -eq 0 ]; then
  AS_ROOT=true
  id postgres >/dev/null 2>&1 || { echo "start.sh: running as root needs a 'postgres' user" >&2; exit 1; }
  # postgres must be able to reach its cluster; the secrets stay 0600.
  chmod 711 "$DATA_DIR"
fi
as_pg() {
  if $AS_ROOT; then runuser -u postgres -- "$@"; else "$@"; fi
}

random_hex() { head -c "$1" /dev/urandom | od -An -tx1 | tr -d ' \n'; }
random_alnum() { LC_ALL=C tr -dc 'A-Za-z0-9' < /dev/urandom | head -c "$1" || true; }
secret_file() { # secret_file PATH GENERATOR...
  local f=$1; shift
  if [ ! -s "$f" ]; then
    (umask 077; "$@" > "$f.tmp"; mv "$f.tmp" "$f")
  fi
  chmod 600 "$f"
}

umask 022
secret_file "$DATA_DIR/jwt_secret" random_hex 32
secret_file "$DATA_DIR/pg_superuser_password" random_hex 24
secret_file "$DATA_DIR/authenticator_password" random_hex 24
secret_file "$DATA_DIR/import_token" random_alnum 13
[ -s "$DATA_DIR/key_iat" ] || date +%s > "$DATA_DIR/key_iat"
[ -s "$DATA_DIR/project_ref" ] || (LC_ALL=C tr -dc 'a-z' < /dev/urandom | head -c 20 > "$DATA_DIR/project_ref" || true)
# Mails hold working sign-in links and the storage holds the uploads: both are
# the backend's own (the gateway also writes with umask 077).
mkdir -p "$DATA_DIR/outbox" "$DATA_DIR/storage"
chmod -R go-rwx "$DATA_DIR/outbox" "$DATA_DIR/storage"

# --- the cluster ---------------------------------------------------------------
if [ ! -f "$PGDATA/PG_VERSION" ]; then
  log "creating the PostgreSQL cluster in $PGDATA"
  rm -rf "$PGDATA"
  mkdir -p "$PGDATA"
  chmod 700 "$PGDATA"
  PWTMP="$DATA_DIR/.initdb-pw"
  (umask 077; cat "$DATA_DIR/pg_superuser_password" > "$PWTMP")
  if $AS_ROOT; then chown postgres: "$PGDATA" "$PWTMP"; fi
  as_pg "$PG_BIN/initdb" -D "$PGDATA" -U postgres --pwfile="$PWTMP" \
    --auth=scram-sha-256 --encoding=UTF8 --locale=C.UTF-8 >"$DATA_DIR/initdb.log" 2>&1 || {
      rm -f "$PWTMP"; cat "$DATA_DIR/initdb.log" >&2; exit 1; }
  rm -f "$PWTMP"
  echo "include_if_exists = 'local_backend.conf'" | as_pg tee -a "$PGDATA/postgresql.conf" >/dev/null
fi

SOCKET_DIR="$PGDATA"
if [ ${#SOCKET_DIR} -gt 90 ]; then SOCKET_DIR=""; fi  # unix socket paths are short
# Each gateway keeps up to POOL_SIZE + AUTH_POOL_SIZE connections open, idle
# ones included: PostgreSQL takes those of every gateway started here and
# SPARE_CONNECTIONS more (psql, the tests' own connections and gateways, and
# the 3 PostgreSQL keeps for superusers), so that a busy gateway never takes
# the last of them.
POOL_SIZE=16
AUTH_POOL_SIZE=8
SPARE_CONNECTIONS=60
GATEWAYS=1
if [ -n "$CONFIRM_PORT" ]; then GATEWAYS=2; fi
as_pg tee "$PGDATA/local_backend.conf" >/dev/null <<EOF
listen_addresses = '127.0.0.1'
port = $PG_PORT
unix_socket_directories = '$SOCKET_DIR'
unix_socket_permissions = 0700
max_connections = $((GATEWAYS * (POOL_SIZE + AUTH_POOL_SIZE) + SPARE_CONNECTIONS))
synchronous_commit = on
timezone = 'UTC'
log_min_messages = warning
# A page of the contact list sorts an account's rows up to its offset; with the
# default 4MB the later pages' sorts go to disk.
work_mem = '32MB'
EOF

PG_LOG="$DATA_DIR/postgres.log"
touch "$PG_LOG"
if $AS_ROOT; then chown postgres: "$PG_LOG"; fi

if as_pg "$PG_BIN/pg_ctl" -D "$PGDATA" status >/dev/null 2>&1; then
  log "stopping a PostgreSQL left running by an earlier start"
  as_pg "$PG_BIN/pg_ctl" -D "$PGDATA" -m fast -w stop >/dev/null
fi

GW_PIDS=()
PG_STARTED=false
PG_PID=""
cleanup() {
  trap - INT TERM EXIT
  rm -f "$ENV_FILE"
  for p in "${GW_PIDS[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${GW_PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  if $PG_STARTED; then
    as_pg "$PG_BIN/pg_ctl" -D "$PGDATA" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -f "$LOCK"
  log "stopped"
}
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM
trap cleanup EXIT

# glibc gives large allocations (the text of a page's answer, a page's sort)
# their own mappings and returns freed memory at once, so every query faulted
# about 1,000 pages in anew. With these thresholds (32 MB, the most glibc takes,
# and 64 MB) each connection keeps the memory it used for the next query.
PG_MALLOC="glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=67108864"

# The postmaster this script started (as root, the child of runuser) says in
# its lock file that it takes connections, as pg_ctl -w waits for it.
pg_ready() {
  local lines ppid
  mapfile -t lines 2>/dev/null <"$PGDATA/postmaster.pid" || return 1
  [[ "${lines[7]:-}" == ready* ]] || return 1
  [ "${lines[0]}" = "$PG_PID" ] && return 0
  read -r _ _ _ ppid _ 2>/dev/null <"/proc/${lines[0]}/stat" && [ "$ppid" = "$PG_PID" ]
}

# The postmaster runs as a child of this script, so that the loop at the end
# sees it exit as it sees a gateway exit; in a session of its own, as pg_ctl
# would start it, so that a terminal's Ctrl-C reaches only this script, which
# stops the gateways before the database. Waits until it takes connections;
# fails when it exits first, and stops everything when it takes none in 60 s.
start_pg() {
  local cmd=(env GLIBC_TUNABLES="$PG_MALLOC" "$PG_BIN/postgres" -D "$PGDATA")
  if $AS_ROOT; then cmd=(runuser -u postgres -- "${cmd[@]}"); fi
  # Set first: a signal that comes while it starts must still stop it.
  PG_STARTED=true
  setsid -w "${cmd[@]}" >>"$PG_LOG" 2>&1 </dev/null &
  PG_PID=$!
  for _ in $(seq 1 600); do
    if ! kill -0 "$PG_PID" 2>/dev/null; then
      tail -n 20 "$PG_LOG" >&2
      return 1
    fi
    pg_ready && return 0
    sleep 0.1
  done
  log "PostgreSQL did not take connections within 60 s"
  exit 1
}

log "starting PostgreSQL on 127.0.0.1:$PG_PORT"
start_pg || exit 1

# --- platform SQL, migrations, seed --------------------------------------------
PG_PASSWORD=$(cat "$DATA_DIR/pg_superuser_password")
export PGPASSFILE="$DATA_DIR/pgpass"
(umask 077; echo "127.0.0.1:$PG_PORT:*:postgres:$PG_PASSWORD" > "$PGPASSFILE")
PSQL=("$PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$PG_PORT" -U postgres -d postgres)

for f in "$REPO"/localbackend/sql/*.sql; do
  "${PSQL[@]}" -1 -f "$f" >/dev/null
done
AUTH_PW=$(cat "$DATA_DIR/authenticator_password")
echo "alter role authenticator with login password :'pw';" | "${PSQL[@]}" -v pw="$AUTH_PW" -f - >/dev/null

applied=$("${PSQL[@]}" -At -c "select version from supabase_migrations.schema_migrations")
shopt -s nullglob
mapfile -t migrations < <(printf '%s\n' "$REPO"/supabase/migrations/*.sql | LC_ALL=C sort)
for f in "${migrations[@]}"; do
  [ -f "$f" ] || continue
  name=$(basename "$f" .sql)
  version=${name%%_*}
  if grep -qxF -- "$version" <<<"$applied"; then continue; fi
  log "applying migration $name"
  { cat "$f"; printf '\n;\ninsert into supabase_migrations.schema_migrations(version, name) values (:%s, :%s);\n' "'v'" "'n'"; } |
    "${PSQL[@]}" -1 -v v="$version" -v n="$name" -f - >/dev/null
done
if [ -f "$REPO/supabase/seed.sql" ]; then
  "${PSQL[@]}" -1 -f "$REPO/supabase/seed.sql" >/dev/null
fi

# --- the gateway(s) ---------------------------------------------------------------
write_config() { # write_config FILE PORT CONFIRM
  (umask 077; cat > "$1.tmp" <<EOF
port=$2
db_host=127.0.0.1
db_port=$PG_PORT
db_name=postgres
db_user=authenticator
db_password_file=$DATA_DIR/authenticator_password
jwt_secret_file=$DATA_DIR/jwt_secret
import_token_file=$DATA_DIR/import_token
key_iat=$(cat "$DATA_DIR/key_iat")
project_ref=$(cat "$DATA_DIR/project_ref")
token_lifetime=$TOKEN_LIFETIME
confirm_email=$3
site_url=$SITE_URL
outbox_dir=$DATA_DIR/outbox
storage_dir=$DATA_DIR/storage
max_rows=$MAX_ROWS
pool_size=$POOL_SIZE
auth_pool_size=$AUTH_POOL_SIZE
EOF
  mv "$1.tmp" "$1")
}
write_config "$DATA_DIR/config" "$PORT" "$CONFIRM_EMAIL"

wait_ready() { # wait_ready PORT PID
  for _ in $(seq 1 200); do
    kill -0 "$2" 2>/dev/null || return 1
    code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$1/rest/v1/" || true)
    [ "$code" != "000" ] && [ -n "$code" ] && return 0
    sleep 0.05
  done
  return 1
}

GW_CONFIGS=("$DATA_DIR/config")
GW_PORTS=("$PORT")
"$GATEWAY" --config "$DATA_DIR/config" &
GW_PIDS+=($!)
gateway_failed() { # gateway_failed PID PORT VARIABLE OPTION
  local rc=0
  wait "$1" 2>/dev/null || rc=$?
  # The gateway binds its port for itself alone: 3 says another program holds it.
  if [ "$rc" -eq 3 ]; then refuse_taken_port "$2" "the gateway" "$3" "$4"; fi
  log "the gateway did not start on port $2"
  exit 1
}
wait_ready "$PORT" "${GW_PIDS[0]}" || gateway_failed "${GW_PIDS[0]}" "$PORT" VORLUNE_PORT --port

if [ -n "$CONFIRM_PORT" ]; then
  write_config "$DATA_DIR/config-confirm" "$CONFIRM_PORT" true
  GW_CONFIGS+=("$DATA_DIR/config-confirm")
  GW_PORTS+=("$CONFIRM_PORT")
  "$GATEWAY" --config "$DATA_DIR/config-confirm" &
  GW_PIDS+=($!)
  wait_ready "$CONFIRM_PORT" "${GW_PIDS[1]}" || gateway_failed "${GW_PIDS[1]}" "$CONFIRM_PORT" "" --confirm-port
fi

KEYS=$("$GATEWAY" --config "$DATA_DIR/config" --print-keys)
ANON_KEY=$(sed -n 's/^anon=//p' <<<"$KEYS")
SERVICE_KEY=$(sed -n 's/^service=//p' <<<"$KEYS")
(umask 077; {
  echo "SUPABASE_URL=http://127.0.0.1:$PORT"
  echo "SUPABASE_ANON_KEY=$ANON_KEY"
  echo "SUPABASE_SERVICE_KEY=$SERVICE_KEY"
  echo "IMPORT_URL=http://127.0.0.1:$PORT"
  echo "IMPORT_TOKEN=$(cat "$DATA_DIR/import_token")"
  echo "DATABASE_URL=postgresql://postgres:$PG_PASSWORD@127.0.0.1:$PG_PORT/postgres"
  echo "OUTBOX_DIR=$DATA_DIR/outbox"
  if [ -n "$CONFIRM_PORT" ]; then echo "SUPABASE_CONFIRM_URL=http://127.0.0.1:$CONFIRM_PORT"; fi
} > "$ENV_FILE.tmp"; mv "$ENV_FILE.tmp" "$ENV_FILE")
log "ready: http://127.0.0.1:$PORT (environment in $ENV_FILE)"

# PostgreSQL that exits (a crash, a kill) is started again. It replays its
# log first, so it keeps every commit it acknowledged; the gateways' pools
# replace the connections it ended. A gateway that exits is started again too.
# One exit is one outage, however many starts fail after it (the killed
# postmaster's children still hold its memory for a moment, another program
# holds the port): a failed start is tried again a second later, for up to
# START_RETRY seconds. More than MAX_RESTARTS outages of PostgreSQL, or of the
# gateways, within RESTART_WINDOW seconds stop everything; older ones no longer count.
START_RETRY=120
PG_OUTAGES=()
GW_OUTAGES=()
count_outage() { # count_outage TIMES-ARRAY WHAT STATUS
  local -n times=$1
  local kept=() t
  for t in "${times[@]}"; do
    if ((EPOCHSECONDS - t < RESTART_WINDOW)); then kept+=("$t"); fi
  done
  kept+=("$EPOCHSECONDS")
  times=("${kept[@]}")
  if [ "${#times[@]}" -gt "$MAX_RESTARTS" ]; then
    log "$2 keeps exiting (status $3): ${#times[@]} times within $RESTART_WINDOW s; shutting down"
    exit 1
  fi
  log "$2 exited with status $3; starting it again"
}
retry_or_stop() { # retry_or_stop SINCE WHAT STATUS: a second later, unless START_RETRY has passed
  if ((EPOCHSECONDS - $1 >= START_RETRY)); then
    log "$2 did not start again within $START_RETRY s (status $3); shutting down"
    exit 1
  fi
  log "$2 did not start (status $3); trying again in a second"
  sleep 1
}

restart_pg() { # restart_pg STATUS
  local rc=$1 since=$EPOCHSECONDS
  count_outage PG_OUTAGES PostgreSQL "$rc"
  until start_pg; do
    wait "$PG_PID" 2>/dev/null
    rc=$?
    retry_or_stop "$since" PostgreSQL "$rc"
  done
}

# A gateway has started once it answers, or when it still runs after
# wait_ready's time; one that exits before that has failed to start.
restart_gateway() { # restart_gateway INDEX STATUS
  local i=$1 rc=$2 since=$EPOCHSECONDS
  count_outage GW_OUTAGES "the gateway on ${GW_CONFIGS[$i]}" "$rc"
  while :; do
    "$GATEWAY" --config "${GW_CONFIGS[$i]}" &
    GW_PIDS[$i]=$!
    if wait_ready "${GW_PORTS[$i]}" "${GW_PIDS[$i]}" || kill -0 "${GW_PIDS[$i]}" 2>/dev/null; then return; fi
    wait "${GW_PIDS[$i]}" 2>/dev/null
    rc=$?
    retry_or_stop "$since" "the gateway on ${GW_CONFIGS[$i]}" "$rc"
  done
}

# Stay in the foreground until a signal arrives. A gateway or the database
# that dies is started again.
set +e
while true; do
  dead=""
  wait -n -p dead "$PG_PID" "${GW_PIDS[@]}"
  rc=$?
  [ -n "$dead" ] || exit 1
  if [ "$dead" = "$PG_PID" ]; then
    restart_pg "$rc"
    continue
  fi
  for i in "${!GW_PIDS[@]}"; do
    if [ "${GW_PIDS[$i]}" = "$dead" ]; then restart_gateway "$i" "$rc"; fi
  done
done
