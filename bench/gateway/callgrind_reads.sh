#!/usr/bin/env bash
# Instructions per plain REST read, of this tree's gateway and of an older
# one side by side: both on one database, each alone under callgrind, the
# counters zeroed after a warm-up, then READS reads of "settings" over one
# keep-alive connection with a signed-up account's token. Independent of the
# machine's load (instructions, not time).
#
#   bench/gateway/callgrind_reads.sh [--base REV | --base-gateway BINARY] [--reads 500] [--warmup 100]
#                                    [--profiles DIR]
#
# REV (default: main) is built into a folder of its own (only its gateway);
# --base-gateway takes a built one instead. Needs this tree's gateway built in
# BUILD_DIR (default build/). --profiles keeps the two profiles there (base and
# now, for callgrind_annotate); everything else it starts and makes goes when it ends.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$ROOT/scripts/lib.sh"
BASE=main
BASE_GATEWAY=""
READS=500
WARMUP=100
PROFILES=""
while [ $# -gt 0 ]; do
  case "$1" in
    --base) BASE=$2; shift 2 ;;
    --base-gateway) BASE_GATEWAY=$2; shift 2 ;;
    --reads) READS=$2; shift 2 ;;
    --warmup) WARMUP=$2; shift 2 ;;
    --profiles) PROFILES=$2; shift 2 ;;
    *) sed -n '2,14p' "$0" >&2; exit 2 ;;
  esac
done
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
NOW_GATEWAY="$BUILD_DIR/localbackend/vorlune-local-backend"
[ -x "$NOW_GATEWAY" ] || { echo "build vorlune-local-backend in $BUILD_DIR first" >&2; exit 1; }
command -v valgrind >/dev/null && command -v callgrind_control >/dev/null || {
  echo "needs valgrind (callgrind)" >&2; exit 1; }

WORK=$(mktemp -d /tmp/gateway-callgrind.XXXXXX)
chmod 711 "$WORK"
backend_pid=""
gateway_pid=""
cleanup() {
  if [ -n "$gateway_pid" ]; then kill -TERM "$gateway_pid" 2>/dev/null || true; wait "$gateway_pid" 2>/dev/null || true; fi
  if [ -n "$backend_pid" ]; then stop_backend "$backend_pid"; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

if [ -z "$BASE_GATEWAY" ]; then
  echo "building the gateway of $BASE" >&2
  mkdir -p "$WORK/base"
  git -C "$ROOT" archive "$BASE" | tar -x -C "$WORK/base"
  cmake -S "$WORK/base" -B "$WORK/base/build" -DVORLUNE_BUILD_APP=OFF >/dev/null
  cmake --build "$WORK/base/build" -j"${BUILD_JOBS:-3}" --target vorlune-local-backend >/dev/null
  BASE_GATEWAY="$WORK/base/build/localbackend/vorlune-local-backend"
fi

port=$(free_port_block 3)
"$ROOT/localbackend/start.sh" "$WORK/data" --port "$port" --pg-port $((port + 1)) --build-dir "$BUILD_DIR" \
  >>"$WORK/backend.log" 2>&1 &
backend_pid=$!
wait_for_backend "$backend_pid" "$WORK/data/env" 180 || { tail -n 30 "$WORK/backend.log" >&2; exit 1; }
set -a
# shellcheck disable=SC1091
source "$WORK/data/env"
set +a
session=$(curl -s -X POST -H "apikey: $SUPABASE_ANON_KEY" -H "Content-Type: application/json" \
  -d '{"email":"callgrind-reads@example.com","password":"callgrind-reads-1"}' "$SUPABASE_URL/auth/v1/signup")
token=$(sed -n 's/.*"access_token":"\([^"]*\)".*/\1/p' <<<"$session")
[ -n "$token" ] || { echo "sign-up answered $session" >&2; exit 1; }

# reads URL N: N reads over one keep-alive connection; prints their statuses, one a line.
reads() {
  local i
  { for ((i = 0; i < $2; i++)); do printf 'url = "%s/rest/v1/settings?select=*"\noutput = "/dev/null"\n' "$1"; done; } >"$WORK/urls"
  curl -s -K "$WORK/urls" -H "apikey: $SUPABASE_ANON_KEY" -H "Authorization: Bearer $token" -w '%{http_code}\n'
}

# measure NAME BINARY: instructions per read of that gateway.
measure() {
  local name=$1 binary=$2 gw_port out
  gw_port=$((port + 2))
  sed "s/^port=.*/port=$gw_port/" "$WORK/data/config" >"$WORK/$name.config"
  # An older gateway knows fewer settings: those it does not know are left out.
  local unknown
  while unknown=$({ "$binary" --config "$WORK/$name.config" --print-keys 2>&1 >/dev/null || true; } |
    sed -n 's/.*unknown setting \(.*\)/\1/p') && [ -n "$unknown" ]; do
    sed -i "/^$unknown=/d" "$WORK/$name.config"
  done
  out="$WORK/$name.callgrind"
  valgrind --tool=callgrind --callgrind-out-file="$out" "$binary" --config "$WORK/$name.config" \
    >/dev/null 2>"$WORK/$name.log" &
  gateway_pid=$!
  local url="http://127.0.0.1:$gw_port" code=""
  for _ in $(seq 1 600); do
    code=$(curl -s -o /dev/null -w '%{http_code}' "$url/rest/v1/" || true)
    [ "$code" != "000" ] && [ -n "$code" ] && break
    kill -0 "$gateway_pid" 2>/dev/null || { cat "$WORK/$name.log" >&2; exit 1; }
    sleep 0.1
  done
  reads "$url" "$WARMUP" >/dev/null
  callgrind_control -z "$gateway_pid" >/dev/null 2>&1
  local statuses
  statuses=$(reads "$url" "$READS" | sort | uniq -c | tr -s ' ')
  callgrind_control -d "$gateway_pid" >/dev/null 2>&1
  kill -TERM "$gateway_pid"
  wait "$gateway_pid" 2>/dev/null || true
  gateway_pid=""
  [ "$statuses" = " $READS 200" ] || { echo "$name answered:$statuses" >&2; exit 1; }
  local dump total
  dump=$(ls "$out".*[0-9] 2>/dev/null | grep -v "^$out\$" | head -n 1)
  total=$(sed -n 's/^\(summary\|totals\): *\([0-9]*\).*/\2/p' "$dump" | head -n 1)
  if [ -n "$PROFILES" ]; then mkdir -p "$PROFILES" && cp "$dump" "$PROFILES/$name.callgrind"; fi
  echo $((total / READS))
}

base_per_read=$(measure base "$BASE_GATEWAY")
now_per_read=$(measure now "$NOW_GATEWAY")
printf 'instructions per plain REST read (%d reads after %d): base %d, now %d (%s)\n' "$READS" "$WARMUP" \
  "$base_per_read" "$now_per_read" "$(awk -v a="$now_per_read" -v b="$base_per_read" 'BEGIN { printf "%.3fx", a / b }')"
