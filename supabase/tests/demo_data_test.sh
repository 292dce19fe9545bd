#!/usr/bin/env bash
# The demo data scripts/run.sh gives its demo account: books, contacts and the
# connection prefix, so that the first Connect opens rdp://<ID>.
set -euo pipefail
if [ -z "${DATABASE_URL:-}" ] || [ -z "${SUPABASE_URL:-}" ]; then
  echo "SKIP: run through scripts/test.sh"
  exit 77
fi
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }

email="demo-$(head -c 8 /dev/urandom | od -An -tx1 | tr -d ' \n')@example.test"
curl -s -o /dev/null -X POST -H "apikey: $SUPABASE_ANON_KEY" -H "Content-Type: application/json" \
  -d "{\"email\":\"$email\",\"password\":\"secret-pass-1\"}" "$SUPABASE_URL/auth/v1/signup"
owner="$(psql "$DATABASE_URL" -X -tA -c "select id from auth.users where email = '$email'")"
[ -n "$owner" ] || fail "no account for $email"
psql "$DATABASE_URL" -X -q -v ON_ERROR_STOP=1 -v owner="$owner" -v avatar="http://127.0.0.1/img/default.png" \
  -f "$ROOT/supabase/demo.sql" >/dev/null

q() { psql "$DATABASE_URL" -X -tA -v owner="$owner" -c "$1"; }
address="$(q "select u.connection_url_prefix || c.cid from public.\"user\" u join public.book b on b.user_id = u.id
              join public.contact c on c.book_id = b.id where u.id = '$owner' and c.alias = 'Apteka Centrum'")"
[ "$address" = "rdp://2136789123" ] || fail "the demo's address is \"$address\""
[ "$(q "select count(*) from public.contact c join public.book b on b.id = c.book_id where b.user_id = '$owner'")" = 10 ] ||
  fail "not ten demo contacts"
# A client reads a host of digits alone as an IPv4 address (a 32-bit number): every
# demo ID is one of loopback (127.0.0.0/8) or of the documentation ranges
# (192.0.2.0/24, 198.51.100.0/24, 203.0.113.0/24), never a public host; and the
# IDs are distinct.
public="$(q "select string_agg(c.cid::text, ' ') from public.contact c join public.book b on b.id = c.book_id
             where b.user_id = '$owner' and not (c.cid between 2130706432 and 2147483647
               or c.cid between 3221225984 and 3221226239 or c.cid between 3325256704 and 3325256959
               or c.cid between 3405803776 and 3405804031)")"
[ -z "$public" ] || fail "demo IDs that are public IPv4 addresses: $public"
[ "$(q "select count(distinct c.cid) from public.contact c join public.book b on b.id = c.book_id
        where b.user_id = '$owner'")" = 10 ] || fail "demo IDs repeat"
echo "the demo account connects to rdp://2136789123; every demo ID is a loopback or documentation address"
