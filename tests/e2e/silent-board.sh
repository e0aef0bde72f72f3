#!/usr/bin/env bash
# silent-board.sh DIST XMRENDER.exe gdi|ddraw: with board.txt naming a board
# that takes connections and never answers, the program still paces its
# frames (pacing.sh) and plays its music whole (music.sh): the game loop
# never waits on the network.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
dist=$1 xmrender=$2 program=$3

# Takes connections into its backlog and never reads them.
python3 -c 'import socket, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(64)
print(s.getsockname()[1], flush=True); time.sleep(3600)' >"$work/silent" &
started+=($!)
wait_for 10 "silent listener" test -s "$work/silent"

cp -r "$dist" "$work/dist-board"
echo "http://127.0.0.1:$(head -n1 "$work/silent")" >"$work/dist-board/board.txt"
bash "$repo/tests/e2e/pacing.sh" "$work/dist-board" "$program" || fail "pacing with a silent board"
bash "$repo/tests/e2e/music.sh" "$work/dist-board" "$xmrender" "$program" || fail "music with a silent board"
log "frames and music hold with a board that never answers"
