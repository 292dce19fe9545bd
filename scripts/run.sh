#!/usr/bin/env bash
# Sets up and runs the application on the local backend with demo data.
# The backend's data (database, files, keys) persists in
#   ${VORLUNE_DATA_DIR:-$XDG_DATA_HOME/vorlune/local-backend}
# A demo account is created at the first start; its generated password is kept
# in DATA_DIR/demo-password (readable only by its owner), whose path is printed.
# The backend runs as long as the app. Read from the environment: BUILD_DIR,
# BUILD_JOBS, VORLUNE_DATA_DIR, VORLUNE_PORT, VORLUNE_PG_PORT (see the README).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

DATA_DIR="${VORLUNE_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/vorlune/local-backend}"
# A backend already running on the folder keeps it: nothing is installed, built
# or touched for a second one.
if holder="$(backend_holder "$DATA_DIR")"; then
  echo "run.sh: $DATA_DIR is in use by process $holder ($(process_command "$holder")); stop it or choose another folder with VORLUNE_DATA_DIR=<folder>" >&2
  exit 1
fi
PORT="${VORLUNE_PORT:-54321}"
PG_PORT="${VORLUNE_PG_PORT:-54322}"
if message="$(bad_port_message "$PORT" VORLUNE_PORT)" || message="$(bad_port_message "$PG_PORT" VORLUNE_PG_PORT)"; then
  echo "run.sh: $message" >&2
  exit 2
fi
# A taken port is told before the long first install and build (start.sh
# checks again: a port can still be taken in between).
if message="$(first_taken_port_message "$PORT" "$PG_PORT")"; then
  echo "run.sh: $message" >&2
  exit 1
fi

bash "$ROOT/scripts/install-deps.sh"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
# Only what runs here: the app and the local backend's gateway (one target, so
# that they compile side by side), not the tests and benchmarks.
build_project "$BUILD_DIR" --target vorlune-run

mkdir -p "$DATA_DIR"
chmod 755 "$DATA_DIR"
rm -f "$DATA_DIR/env"

# What this start writes to the log begins here: when it fails, only that is shown.
log_start=$(($(stat -c %s "$DATA_DIR/backend.log" 2>/dev/null || echo 0) + 1))
"$ROOT/localbackend/start.sh" "$DATA_DIR" --port "$PORT" --pg-port "$PG_PORT" \
  --build-dir "$BUILD_DIR" >>"$DATA_DIR/backend.log" 2>&1 &
backend_pid=$!
trap 'stop_backend "$backend_pid"' EXIT
if ! wait_for_backend "$backend_pid" "$DATA_DIR/env" 180; then
  tail -c +"$log_start" "$DATA_DIR/backend.log" | tail -n 40 >&2
  exit 1
fi
set -a
# shellcheck disable=SC1091
source "$DATA_DIR/env"
set +a
upload_default_avatar

DEMO_EMAIL="demo@example.com"
PASSWORD_FILE="$DATA_DIR/demo-password"
if [ ! -f "$DATA_DIR/demo-created" ]; then
  DEMO_PASSWORD="$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)"
  # Written before the account exists, so that it is never lost with the terminal.
  (umask 077; printf '%s\n' "$DEMO_PASSWORD" > "$PASSWORD_FILE.tmp"; mv "$PASSWORD_FILE.tmp" "$PASSWORD_FILE")
  chmod 600 "$PASSWORD_FILE"
  curl -s -o /dev/null -X POST -H "apikey: $SUPABASE_ANON_KEY" -H "Content-Type: application/json" \
    -d "{\"email\":\"$DEMO_EMAIL\",\"password\":\"$DEMO_PASSWORD\"}" "$SUPABASE_URL/auth/v1/signup"
  user_id="$(psql "$DATABASE_URL" -X -tA -c "select id from auth.users where email = '$DEMO_EMAIL'")"
  if [ -z "$user_id" ]; then
    echo "Could not create the demo account." >&2
    exit 1
  fi
  psql "$DATABASE_URL" -X -q -v owner="$user_id" \
    -v avatar="$SUPABASE_URL/storage/v1/object/public/avatar/img/default.png" \
    -f "$ROOT/supabase/demo.sql"
  touch "$DATA_DIR/demo-created"
  echo
  echo "Demo account created:"
  echo "  e-mail:   $DEMO_EMAIL"
  echo "  password: $DEMO_PASSWORD"
  echo "  (kept in $PASSWORD_FILE, readable only by you)"
  echo
elif [ -f "$PASSWORD_FILE" ]; then
  echo "Demo account: $DEMO_EMAIL, password in $PASSWORD_FILE"
  echo "(remove $DATA_DIR to start over with a new backend and account)."
else
  echo "Demo account: $DEMO_EMAIL (its password was shown when it was created;"
  echo "remove $DATA_DIR to start over with a new backend and account)."
fi

"$BUILD_DIR/app/vorlune" "$@"
