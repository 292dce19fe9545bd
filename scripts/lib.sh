# Shared by the scripts: paths, building, ports and the local backend.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# build_project BUILD_DIR [CMAKE_OPTION...] [--target TARGET...]: configures,
# then builds the targets named after --target (everything without one).
build_project() {
  local build_dir="$1"; shift
  local options=() targets=()
  while [ $# -gt 0 ]; do
    if [ "$1" = "--target" ]; then shift; targets=("$@"); break; fi
    options+=("$1"); shift
  done
  cmake -S "$ROOT" -B "$build_dir" ${options[@]+"${options[@]}"} >/dev/null
  cmake --build "$build_dir" -j"${BUILD_JOBS:-$(nproc)}" ${targets[@]+--target "${targets[@]}"}
}

# bad_port_message VALUE NAME: the line that refuses VALUE, given as NAME, when
# it is not a port number (decimal, 1-65535, as written); fails when it is one.
# Checked before any port is probed: /dev/tcp/127.0.0.1/70000 probes 4464.
bad_port_message() {
  if [[ "$1" =~ ^[1-9][0-9]{0,4}$ ]] && [ "$1" -le 65535 ]; then return 1; fi
  echo "$2 must be a port number from 1 to 65535, got '$1'"
}

port_is_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# taken_port_message PORT WHAT VARIABLE OPTION: the line that refuses a port
# another program listens on, naming what moves it: the variable scripts/run.sh
# reads (none for a port it does not set) and start.sh's option.
taken_port_message() {
  if [ -n "$3" ]; then
    echo "port $1 ($2) is already in use by another program; choose a free one with $3=<port> (start.sh: $4 <port>)"
  else
    echo "port $1 ($2) is already in use by another program; choose a free one with start.sh $4 <port>"
  fi
}

# first_taken_port_message PORT PG_PORT: that line for the first of the local
# backend's two ports that is taken; fails when both are free.
first_taken_port_message() {
  if ! port_is_free "$1"; then taken_port_message "$1" "the gateway" VORLUNE_PORT --port
  elif ! port_is_free "$2"; then taken_port_message "$2" "PostgreSQL" VORLUNE_PG_PORT --pg-port
  else return 1
  fi
}

# The first of $1 consecutive free loopback ports, in 20000-31999 (below the
# ports the kernel hands to outgoing connections). The search starts at a block
# drawn from the process id ($PORT_SEED when set): processes whose ids differ by
# less than the number of blocks never start on the same one, so suites started
# at the same moment probe different ports. A port can still be taken between the
# probe and the bind: the caller starts again on a new block when that happens.
free_port_block() {
  local n="${1:-1}" span=12000 p i
  p=$((20000 + ((${PORT_SEED:-$$} * 97) % (span / n)) * n))
  while :; do
    for ((i = 0; i < n; i++)); do port_is_free $((p + i)) || break; done
    if [ "$i" -eq "$n" ]; then echo "$p"; return; fi
    p=$((p + n))
    if [ "$p" -ge $((20000 + span - n)) ]; then p=20000; fi
  done
}

# Waits until the local backend started in the background (pid $1) has written
# its env file $2; fails with 1 when it died (a port taken, say) and with 2 when
# it took longer than $3 seconds.
wait_for_backend() {
  local pid="$1" env_file="$2" timeout="${3:-120}" waited=0
  while [ ! -s "$env_file" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "The local backend stopped while starting." >&2
      return 1
    fi
    if [ "$waited" -ge "$((timeout * 10))" ]; then
      echo "The local backend did not start within ${timeout} s." >&2
      return 2
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

# The id of the process that holds the local backend's data folder $1 (the
# start.sh that wrote its start.pid), when that process still runs.
backend_holder() {
  local pid
  pid="$(cat "$1/start.pid" 2>/dev/null)" || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] && [ -d "/proc/$pid" ] || return 1
  echo "$pid"
}

# The command line of process $1, on one line.
process_command() {
  tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | sed 's/ $//'
}

stop_backend() {
  local pid="$1"
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
}

# Stores the default avatar picture in the backend's "avatar" bucket (once).
upload_default_avatar() {
  curl -s -o /dev/null -X POST \
    -H "apikey: $SUPABASE_SERVICE_KEY" -H "Authorization: Bearer $SUPABASE_SERVICE_KEY" \
    -H "Content-Type: image/png" -H "x-upsert: false" \
    --data-binary @"$ROOT/supabase/assets/default.png" \
    "$SUPABASE_URL/storage/v1/object/avatar/img/default.png" || true
}
