#!/usr/bin/env bash
# The port choice of scripts/test.sh: suites started at the same moment get
# blocks of their own, and a taken port is never handed out.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Eight pickers at once, as eight suites started together: eight blocks.
lib="$ROOT/scripts/lib.sh"
out="$(for _ in 1 2 3 4 5 6 7 8; do bash -c "source '$lib'; free_port_block 3" & done; wait)"
[ "$(echo "$out" | wc -l)" -eq 8 ] || fail "not every picker answered: $out"
[ "$(echo "$out" | sort -u | wc -l)" -eq 8 ] || fail "two pickers chose the same block: $(echo "$out" | tr '\n' ' ')"

# A port of the block a seed leads to is taken: the block after it is chosen.
first="$(PORT_SEED=4242 free_port_block 3)"
taken=$((first + 1))
python3 -c 'import signal, socket, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(64); signal.pause()' "$taken" </dev/null >/dev/null 2>&1 &
holder=$!
trap 'kill "$holder" 2>/dev/null || true' EXIT
for _ in $(seq 1 200); do port_is_free "$taken" || break; kill -0 "$holder" || fail "no listener"; sleep 0.05; done
port_is_free "$taken" && fail "the listener did not come up on $taken"
next="$(PORT_SEED=4242 free_port_block 3)"
[ "$next" -gt "$taken" ] || [ "$((next + 2))" -lt "$taken" ] || fail "block $next holds the taken port $taken"
for p in "$next" "$((next + 1))" "$((next + 2))"; do port_is_free "$p" || fail "port $p of block $next is taken"; done
echo "port blocks are distinct and free"
