#!/usr/bin/env bash
# Starts three local backends side by side and runs bench_key_writes on them in
# turn, so that the three schemas meet the same load:
#   "no key": BASE's schema with the contact's sort key removed (the column, and
#             the view and the index as they were before it);
#   "base":   BASE's schema (default: main);
#   "now":    this tree's schema.
#
#   bench/key_writes/run_side_by_side.sh [--base REV] [bench_key_writes options]
#
# Needs the build in build/ (the gateway and bench_key_writes); BASE's schema is
# taken from git, the gateway is this tree's for all three. Everything it starts
# and makes (in a temporary folder) goes when it ends.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$ROOT/scripts/lib.sh"
BASE=main
if [ "${1:-}" = "--base" ]; then BASE=$2; shift 2; fi
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
BENCH="$BUILD_DIR/bench/key_writes/bench_key_writes"
[ -x "$BENCH" ] || { echo "build bench_key_writes first" >&2; exit 1; }

WORK=$(mktemp -d /tmp/key-writes.XXXXXX)
chmod 755 "$WORK"
pids=()
cleanup() {
  for p in "${pids[@]}"; do stop_backend "$p"; done
  rm -rf "$WORK"
}
trap cleanup EXIT

for tree in base nokey; do
  mkdir -p "$WORK/$tree"
  git -C "$ROOT" archive "$BASE" localbackend supabase | tar -x -C "$WORK/$tree"
done
cat > "$WORK/nokey/supabase/migrations/99999999999999_bench_without_sort_key.sql" <<'EOF'
drop view public.contact_list_view;
alter table public.contact drop column sort_key;
create view public.contact_list_view with (security_invoker = true) as
select c.id, c.cid, c.alias, c.avatar_url, c.book_id, c.group_id, tc.tag_id, c.favourite, c.hidden, c.active,
       (select auth.uid()) as user_id, k.alias_prefix
from public.contact k
join public.contact c on c.id = k.id
left join public.tag_contact tc on tc.contact_id = c.id;
revoke all on public.contact_list_view from anon;
grant select on public.contact_list_view to authenticated;
create index contact_list_keys_idx on public.contact (alias_prefix, book_id, hidden, id);
EOF

start_one() { # start_one TREE_DIR DATA_DIR
  local port
  port="$(free_port_block 2)"
  "$1/localbackend/start.sh" "$2" --port "$port" --pg-port "$((port + 1))" --build-dir "$BUILD_DIR" \
    >>"$2.log" 2>&1 &
  pids+=($!)
  wait_for_backend "$!" "$2/env" 180 || { cat "$2.log" >&2; exit 1; }
}
start_one "$WORK/nokey" "$WORK/nokey-data"
start_one "$WORK/base" "$WORK/base-data"
start_one "$ROOT" "$WORK/now-data"

"$BENCH" "$@" "no-key=$WORK/nokey-data/env" "base=$WORK/base-data/env" "now=$WORK/now-data/env"
