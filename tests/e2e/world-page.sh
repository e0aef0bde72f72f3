#!/usr/bin/env bash
# world-page.sh DIST gdi|ddraw NATIVE_BUILD: with board.txt naming a
# quarzo-board on loopback, the attract sequence shows the world table's page
# after the high scores; without it, the greetings follow the high scores and
# the world table never shows.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
dist=$1 program=$2 build=$3
board="$build/board/quarzo-board"
[ -x "$board" ] || fail "no $board: build it with cmake --build --preset native --target quarzo-board assets"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(umask 077; od -An -N32 -tx1 /dev/urandom | tr -d ' \n' >"$work/key")
"$board" --listen "127.0.0.1:$port" --database "sqlite:$work/board.db" --key-file "$work/key" \
  --pictures "$build/dist" >"$work/board.log" 2>&1 &
started+=($!)
wait_for 30 "board listening" grep -q "listening on" "$work/board.log"

use_private_prefix
start_screen "$(screen_for "$program")"
shows_text() { find_client_area "$program" && python3 "$repo/tests/e2e/screen.py" "$work/dist/gfx" "$client_x" "$client_y" text "$@" >/dev/null; }
world_page() { shows_text 271 170 "world table"; }
greetings() { shows_text 70 180 "1000 thanx goes out to the kite members:"; }
# The page after the high scores: about a minute from the start.
after_scores() {
  wait_for 120 "page after the high scores" eval 'world_page || greetings'
  if world_page; then seen=world; else seen=greetings; fi
}

cp -r "$dist" "$work/dist"
echo "http://127.0.0.1:$port" >"$work/dist/board.txt"
run_windows "$work/dist" "./quarzo-$program.exe"
after_scores
[ "$seen" = world ] || fail "the greetings came where the world table should be"
log "the world table's page followed the high scores after ${waited}s"
kill "$program_pid"
stop_waiting_for "$program_pid"

rm "$work/dist/board.txt"
run_windows "$work/dist" "./quarzo-$program.exe"
after_scores
[ "$seen" = greetings ] || fail "the world table showed without a board"
log "without board.txt the greetings followed the high scores after ${waited}s"
