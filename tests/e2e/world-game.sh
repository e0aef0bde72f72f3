#!/usr/bin/env bash
# world-game.sh DIST gdi|ddraw NATIVE_BUILD: a game played for the world
# table. With board.txt naming a quarzo-board on loopback (the time check
# on), the program takes a ticket on the title; a game is played through to
# the game over and a typed name, and the board is stopped before Enter ends
# the game, so the game's end cannot reach it: the replay waits in
# replays/unsent. The board
# is started again, the program sends the file on its next round, and the
# world table holds the typed name with the score of the program's own table.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
dist=$1 program=$2 build=$3
name=tester
board="$build/board/quarzo-board"
[ -x "$board" ] || fail "no $board: build it with cmake --build --preset native --target quarzo-board assets"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(umask 077; od -An -N32 -tx1 /dev/urandom | tr -d ' \n' >"$work/key")
start_board() {
  "$board" --listen "127.0.0.1:$port" --database "sqlite:$work/board.db" --key-file "$work/key" \
    --pictures "$build/dist" >>"$work/board.log" 2>&1 &
  board_pid=$!
  started+=("$board_pid")
  starts=$1
  wait_for 30 "board listening" eval '[ "$(grep -c "listening on" "$work/board.log")" -ge "$starts" ]'
}
# Requests the board counted for its rate limits: on the title, only the ticket's.
board_counted() {
  python3 -c 'import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute("select count(*) from request_counts").fetchone()[0])' "$work/board.db" 2>/dev/null
}
table_row() {
  python3 -c 'import json, sys, urllib.request
rows = json.load(urllib.request.urlopen("http://127.0.0.1:%s/api/table" % sys.argv[1]))["rows"]
print(" ".join("%s %d %d" % (r["name"], r["score"], r["level"]) for r in rows))' "$port"
}

shows_text() { find_client_area "$program" && python3 "$repo/tests/e2e/screen.py" "$work/dist/gfx" "$client_x" "$client_y" text "$@" >/dev/null; }
shows_sprite() { find_client_area "$program" && python3 "$repo/tests/e2e/screen.py" "$work/dist/gfx" "$client_x" "$client_y" sprite "$@" >/dev/null; }
score_counts() { ! shows_text 60 3 "000000"; }
game_over_shown() { shows_sprite gameover 185 200; }
kept_unsent() { compgen -G "$work/dist/replays/unsent/*.qzr" >/dev/null; }
unsent_gone() { ! kept_unsent; }

start_board 1
use_private_prefix
start_screen "$(screen_for "$program")"
start_sound
cp -r "$dist" "$work/dist"
echo "http://127.0.0.1:$port" >"$work/dist/board.txt"
run_windows "$work/dist" "./quarzo-$program.exe"
wait_for 90 "credits page" shows_text 210 180 "quarzo programmers and designers"
wait_for 60 "a ticket asked for" eval '[ "$(board_counted)" -ge 1 ]'

[ "$program" = ddraw ] || xdotool windowfocus --sync "$(xdotool search --name '^Quarzo - ' | head -n1)"
xdotool keydown space
wait_for 30 "announcement of level 1" shows_text 240 220 "its time for level 1 now!"
xdotool keyup space
wait_for 30 "ship" shows_sprite player_left 300 210
xdotool keydown Shift_L
wait_for 120 "a block shot" steer_until score_counts
along_floor=1
wait_for 300 "game-over picture" steer_until game_over_shown
xdotool keyup "$heading" Down Shift_L
log "game over after ${waited}s"

wait_for 30 "name entry" shows_text 245 380 "please enter your name"
wait_for 10 "new first row" shows_text 165 210 "01  "
for ((k = 1; k <= ${#name}; k++)); do
  xdotool key "${name:k-1:1}"
  wait_for 5 "letter $k of the name" shows_text 165 210 "01  ${name:0:k}"
done
# The board goes before the game ends: its last report and the replay miss it.
log "the board stops"
kill "$board_pid"
stop_waiting_for "$board_pid"
xdotool key Return
wait_for 10 "end of the name entry" shows_text 255 380 "press space to play"
row=$(python3 -c 'import sys
r = open(sys.argv[1], "rb").read(34)
print("%s %d %d" % (r[:26].split(b"\0")[0].decode().strip(), int(r[26:32].split(b"\0")[0]), int(r[32:34].split(b"\0")[0])))' "$work/dist/score.dat")
log "the program's table: $row"
wait_for 30 "the replay kept in replays/unsent" kept_unsent

cp "$(compgen -G "$work/dist/replays/unsent/*.qzr" | head -n1)" "$work/kept.qzr"
start_board 2
wait_for 150 "the kept replay sent" unsent_gone
on_table=$(table_row)
log "world table: $on_table"
answer() { curl -s --data-binary @"$work/kept.qzr" -H 'Content-Type: application/octet-stream' "http://127.0.0.1:$port/api/runs"; }
[ "$on_table" = "$row" ] || fail "the world table holds \"$on_table\", not \"$row\"; the board answers the file: $(answer)"
