#!/usr/bin/env bash
# Runs one SQL test file against the local backend's database (DATABASE_URL,
# exported by scripts/test.sh). Exits 77 (skipped) when no database is given.
set -euo pipefail
if [ -z "${DATABASE_URL:-}" ]; then
  echo "DATABASE_URL is not set: start the local backend (scripts/test.sh does)." >&2
  exit 77
fi
# A test may read the files beside it (the migrations, say) through SQL_TEST_DIR.
SQL_TEST_DIR="$(cd "$(dirname "$1")" && pwd)"
export SQL_TEST_DIR
exec psql "$DATABASE_URL" -X -q -v ON_ERROR_STOP=1 -f "$1"
