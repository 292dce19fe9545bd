#!/usr/bin/env bash
# Builds everything, starts a throwaway local backend (PostgreSQL + gateway) on
# free loopback ports, runs every test with CTest and stops what it started.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

bash "$ROOT/scripts/install-deps.sh"

BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
werror=OFF
if [ -n "${CI:-}" ]; then werror=ON; fi
build_project "$BUILD_DIR" -DVORLUNE_WERROR="$werror"

DATA_DIR="$(mktemp -d /tmp/vorlune-test.XXXXXX)"
chmod 755 "$DATA_DIR"
backend_pid=""
cleanup() {
  if [ -n "$backend_pid" ]; then stop_backend "$backend_pid"; fi
  rm -rf "$DATA_DIR"
}
trap cleanup EXIT

# Three consecutive ports (api, database, confirming gateway). Another suite
# may bind one of them between the probe and the start: the backend then stops
# while starting, and it is started again on other ports.
attempt=1
while :; do
  api_port="$(free_port_block 3)"
  "$ROOT/localbackend/start.sh" "$DATA_DIR" --port "$api_port" --pg-port "$((api_port + 1))" \
    --confirm-port "$((api_port + 2))" --build-dir "$BUILD_DIR" >>"$DATA_DIR/backend.log" 2>&1 &
  backend_pid=$!
  started=0
  wait_for_backend "$backend_pid" "$DATA_DIR/env" 180 || started=$?
  if [ "$started" -eq 0 ]; then break; fi
  stop_backend "$backend_pid"
  backend_pid=""
  if [ "$started" -ne 1 ] || [ "$attempt" -ge 5 ]; then
    cat "$DATA_DIR/backend.log" >&2
    exit 1
  fi
  echo "The local backend did not come up on ports $api_port-$((api_port + 2)); trying other ports." >&2
  attempt=$((attempt + 1))
done
set -a
# shellcheck disable=SC1091
source "$DATA_DIR/env"
set +a
upload_default_avatar

status=0
(cd "$BUILD_DIR" && ctest --output-on-failure -j"${TEST_JOBS:-$(nproc)}" "$@") || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- local backend log (last 80 lines) ---" >&2
  tail -n 80 "$DATA_DIR/backend.log" >&2 || true
fi
exit "$status"
