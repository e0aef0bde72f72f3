#!/usr/bin/env bash
# board-client.sh TEST.exe NATIVE_BUILD: runs the Windows test of the board
# client under Wine against a quarzo-board of the native build on loopback,
# with an address where nothing listens and one that takes connections and
# never answers.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"
test_program=$1 build=$2
board="$build/board/quarzo-board"
[ -x "$board" ] || fail "no $board: build it with cmake --build --preset native --target quarzo-board assets"

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
(umask 077; od -An -N32 -tx1 /dev/urandom | tr -d ' \n' >"$work/key")
port=$(free_port)
"$board" --listen "127.0.0.1:$port" --database "sqlite:$work/board.db" --key-file "$work/key" \
  --pictures "$build/dist" >"$work/board.log" 2>&1 &
started+=($!)
wait_for 30 "board listening" grep -q "listening on" "$work/board.log"

# Takes connections into its backlog and never reads them.
python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(16)
print(s.getsockname()[1], flush=True); time.sleep(3600)' >"$work/silent" &
started+=($!)
wait_for 10 "silent listener" test -s "$work/silent"

export QUARZO_BOARD_URL="http://127.0.0.1:$port" QUARZO_DEAD_URL="http://127.0.0.1:$(free_port)"
export QUARZO_SILENT_URL="http://127.0.0.1:$(head -n1 "$work/silent")"
export WINEDEBUG=-all
"$repo/scripts/wine-run" "$test_program" || { tail -n 20 "$work/board.log"; exit 1; }
