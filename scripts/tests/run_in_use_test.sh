#!/usr/bin/env bash
# scripts/run.sh on a data folder a running backend holds: it stops at once
# with one line naming the folder and the process, and leaves every file of the
# running backend as it was (its env file above all).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

fail() { echo "FAIL: $*" >&2; exit 1; }

dir="$(mktemp -d /tmp/vorlune-in-use.XXXXXX)"
holder_pid=""
cleanup() {
  if [ -n "$holder_pid" ]; then kill "$holder_pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

# The running backend: a process that holds the folder, and its files.
sleep 600 &
holder_pid=$!
echo "$holder_pid" > "$dir/start.pid"
echo "SUPABASE_URL=http://127.0.0.1:1" > "$dir/env"
echo "earlier log line" > "$dir/backend.log"
before="$(cd "$dir" && find . -type f -exec sha256sum {} + | sort)"

rc=0
out="$(VORLUNE_DATA_DIR="$dir" BUILD_DIR="$dir/no-build" timeout 60 bash "$ROOT/scripts/run.sh" 2>&1)" || rc=$?
[ "$rc" -eq 1 ] || fail "status $rc, output: $out"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "not one line: $out"
grep -qF "$dir is in use by process $holder_pid (sleep 600)" <<<"$out" || fail "the line names neither: $out"
after="$(cd "$dir" && find . -type f -exec sha256sum {} + | sort)"
[ "$before" = "$after" ] || fail "files changed: $after"
[ ! -e "$dir/no-build" ] || fail "it built"

# A start.pid left by a backend that is gone holds nothing.
kill "$holder_pid"
wait "$holder_pid" 2>/dev/null || true
bash -c "source '$ROOT/scripts/lib.sh'; ! backend_holder '$dir'" || fail "a dead process still holds the folder"
holder_pid=""
echo "a second run.sh leaves a folder in use alone"
