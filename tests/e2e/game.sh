#!/usr/bin/env bash
# game.sh DIST gdi|ddraw HEADLESS NATIVE_BUILD [SHOTS_DIR]: a whole game as a
# player has it, kept, watched and sent to the world table.
#
# From a fresh dist folder whose board.txt names a quarzo-board on loopback
# (the native build's, time check on): the attract pages go by, the world
# table's among them, and the program takes a ticket. Space starts a game,
# the level announcement and the ship appear, the ship steers and fires until
# a block is hit, F8 pauses and resumes, the ship flies along the floor into
# the pile until its lives are gone, the game-over picture shows and a name
# is typed (F1 and Delete, which type nothing, pressed first). The board is
# stopped before Enter ends the entry, so the game's end cannot reach it: the
# row is in score.dat and the replay waits in replays/unsent. quarzo-headless
# (HEADLESS, the Windows build's) plays the game's file in replays/ back to
# the row's score. The board is started again and the program with "--watch":
# it plays the game at 4x to the same score, the title follows, the high-score
# page shows the row, and the file sent at the start puts the same row on the
# world table. Every step waits for its picture on screen, with a deadline.
# Screenshots of each step go to SHOTS_DIR/PROGRAM for a person.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
dist=$1 program=$2 headless=$3 build=$4
shots="${5:-$work/shots}/$program"
name=tester
board="$build/board/quarzo-board"
replays="$work/dist/replays"
mkdir -p "$shots"
rm -f "$shots"/*.png
# A failed step leaves the screen it saw for a person to look at, and what the
# watching program and the board logged.
fail() {
  log "FAIL: $*"
  snapshot failed || true
  [ ! -f "$work/watch.log" ] || grep -v '^fps' "$work/watch.log"
  [ ! -f "$work/board.log" ] || tail -n 20 "$work/board.log"
  report_program
  exit 1
}
[ -x "$board" ] || fail "no $board: build it with cmake --build --preset native --target quarzo-board assets"

shows_text() { find_client_area "$program" && python3 "$repo/tests/e2e/screen.py" "$work/dist/gfx" "$client_x" "$client_y" text "$@" >/dev/null; }
shows_row() { find_client_area "$program" && python3 "$repo/tests/e2e/screen.py" "$work/dist/gfx" "$client_x" "$client_y" row "$@" >/dev/null; }
shows_sprite() { find_client_area "$program" && python3 "$repo/tests/e2e/screen.py" "$work/dist/gfx" "$client_x" "$client_y" sprite "$@" >/dev/null; }
snapshot() { find_client_area "$program" && crop_screen "$client_x" "$client_y" 640 480 "$shots/$1.png"; }
step() { log "$1 after ${waited}s"; snapshot "$2"; }
focus_window() { [ "$program" = ddraw ] || xdotool windowfocus --sync "$(xdotool search --name '^Quarzo - ' | head -n1)"; }

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(umask 077; od -An -N32 -tx1 /dev/urandom | tr -d ' \n' >"$work/key")
# start_board N: the board, for the Nth time on the same database.
start_board() {
  "$board" --listen "127.0.0.1:$port" --database "sqlite:$work/board.db" --key-file "$work/key" \
    --pictures "$build/dist" >>"$work/board.log" 2>&1 &
  board_pid=$!
  started+=("$board_pid")
  board_starts=$1
  wait_for 30 "board listening" eval '[ "$(grep -c "listening on" "$work/board.log")" -ge "$board_starts" ]'
}
# Requests the board counted for its rate limits: on the title, only the ticket's.
board_counted() {
  python3 -c 'import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute("select count(*) from request_counts").fetchone()[0])' "$work/board.db" 2>/dev/null
}
table_rows() {
  python3 -c 'import json, sys, urllib.request
rows = json.load(urllib.request.urlopen("http://127.0.0.1:%s/api/table" % sys.argv[1]))["rows"]
print(" ".join("%s %d %d" % (r["name"], r["score"], r["level"]) for r in rows))' "$port"
}
kept_unsent() { compgen -G "$replays/unsent/*.qzr" >/dev/null; }
unsent_gone() { ! kept_unsent; }

# Held keys as a player holds them; all are let go at the end of each phase.
held=()
hold() { xdotool keydown "$@"; held+=("$@"); }
let_go() { [ ${#held[@]} -eq 0 ] || xdotool keyup "${held[@]}"; held=(); }
# press_until WHAT KEY COMMAND...: presses KEY for 60 ms until COMMAND
# succeeds; a slow frame may miss a press, so up to three presses. F8 must be
# up again within 100 ms: the pause waits that long after F8 ends it, and a
# play step that still finds F8 held pauses again. One xdotool process holds
# and lets go, so a busy machine cannot stretch the press by starting another.
press_until() {
  local what=$1 key=$2 attempt
  shift 2
  for attempt in 1 2 3; do
    xdotool keydown "$key" sleep 0.06 keyup "$key"
    local end=$((SECONDS + 5))
    until "$@"; do
      [ $SECONDS -lt $end ] || continue 2
    done
    log "$what after $attempt press(es) of $key"
    return 0
  done
  fail "no $what after 3 presses of $key"
}

score_counts() { ! shows_text 60 3 "000000"; }
# Play goes on: the text is gone, or the playfield moves under it (a pause
# redraws only the top bar; gdi leaves the text in the picture until a frame
# draws the playfield again).
playing() {
  ! shows_text 290 225 "pause mode" ||
    { find_client_area "$program" && screen_changes "$client_x" $((client_y + 40)) 640 380; }
}
# A press held too long ends the pause and starts the next at once; play must
# still go on a second later.
pause_gone() { playing && sleep 1 && playing; }
game_over_shown() { shows_sprite gameover 185 200; }

# The first row of the high-score page as score.dat holds it.
first_row() {
  python3 - "$1" <<'EOF'
import sys
record = open(sys.argv[1], "rb").read(34)
name = record[:26].split(b"\0")[0].decode()
digits = lambda field: int(field.split(b"\0")[0])
print(f"01  {name}  {digits(record[26:32]):06d}  {digits(record[32:34]):02d}")
EOF
}

stop_game() {
  if [ "$program" = gdi ]; then
    "$repo/scripts/wine-run" taskkill /im quarzo-gdi.exe >/dev/null 2>&1
  else
    xdotool key Escape
  fi
  wait_for 30 "end of quarzo-$program" bash -c "! kill -0 $program_pid 2>/dev/null"
  wineserver -w
}

start_board 1
use_private_prefix
start_screen "$(screen_for "$program")"
start_sound
cp -r "$dist" "$work/dist"
[ ! -e "$work/dist/score.dat" ] || fail "the dist folder already holds score.dat"
[ ! -e "$replays" ] || fail "the dist folder already holds replays/"
echo "http://127.0.0.1:$port" >"$work/dist/board.txt"
run_windows "$work/dist" "./quarzo-$program.exe"

wait_for 60 "credits page" shows_text 210 180 "quarzo programmers and designers"
step "credits page" 01-credits
wait_for 40 "symbols page" shows_text 70 180 "quarzo symbols:"
step "symbols page" 02-symbols
wait_for 40 "high-score page with the default table" shows_row 210 "01  ........the kites........  000000  00"
step "high-score page" 03-high-scores
wait_for 40 "world table's page" shows_text 271 170 "world table"
step "world table's page" 04-world-table
wait_for 60 "greetings page" shows_text 70 180 "1000 thanx goes out to the kite members:"
step "greetings page" 05-greetings
[ "$(board_counted)" -ge 1 ] || fail "no ticket asked for on the title"

# Space is read as held on a title frame: hold it until the game has begun.
focus_window
hold space
wait_for 30 "announcement of level 1" shows_text 240 220 "its time for level 1 now!"
let_go
step "level announcement" 06-announcement
wait_for 30 "ship" shows_sprite player_left 300 210
step "ship" 07-ship

# Shots at the ship's height meet every block on its way down (not along
# the floor, where landed blocks stop them).
hold Shift_L
wait_for 120 "a block shot (score above 0)" steer_until score_counts
step "first points" 08-play
# F8 alone, as a player presses it.
xdotool keyup "$heading"
let_go
press_until "pause" F8 shows_text 290 225 "pause mode"
snapshot 09-pause
press_until "end of the pause" F8 pause_gone

# Along the floor the ship runs into every block that has landed there.
along_floor=1
wait_for 300 "game-over picture" steer_until game_over_shown
step "game over" 10-game-over
xdotool keyup "$heading" Down
let_go

wait_for 30 "name entry" shows_text 245 380 "please enter your name"
wait_for 10 "new first row" shows_text 165 210 "01  "
xdotool key F1 Delete
for ((k = 1; k <= ${#name}; k++)); do
  xdotool key "${name:k-1:1}"
  wait_for 5 "letter $k of the name" shows_text 165 210 "01  ${name:0:k}"
done
step "name typed" 11-name-entry
# The board goes before the game ends: its last report and the replay miss it.
log "the board stops"
kill "$board_pid"
stop_waiting_for "$board_pid"
xdotool key Return
wait_for 10 "end of the name entry" shows_text 255 380 "press space to play"
log "name entered after ${waited}s"

file_has "$work/dist/score.dat" 340 || fail "score.dat was not written"
[ "$(stat -c %s "$work/dist/score.dat")" -eq 340 ] || fail "score.dat is not 340 bytes"
row=$(first_row "$work/dist/score.dat")
case "$row" in
  "01  $(printf '%-25s' "$name")  "*) log "score.dat: $row" ;;
  *) fail "score.dat's first row is \"$row\"" ;;
esac
[[ "$row" != *"  000000  "* ]] || fail "the game scored nothing"
read -r score level <<<"$(awk '{print $(NF-1) + 0, $NF + 0}' <<<"$row")"
wait_for 30 "the replay kept in replays/unsent" kept_unsent
stop_game

files=("$replays"/*.qzr)
[ ${#files[@]} -eq 1 ] && [ -f "${files[0]}" ] || fail "replays/ holds ${#files[@]} files, not the game's one"
replay=${files[0]}
log "kept: $(basename "$replay"), $(stat -c %s "$replay") bytes"
played=$("$repo/scripts/wine-run" "$headless" --dir "$work/dist" --replay "$replay" 2>&1 | tr -d '\r') || fail "quarzo-headless does not match the replay: $played"
log "quarzo-headless: $played"
[[ "$played" == *"\"score\":$score,"* ]] || fail "played back to another score than the row's $score: $played"

log "next start, the board back"
start_board 2
watch_said() { grep -q "^watch $1" "$work/watch.log" 2>/dev/null; }
watch_ended() { grep -qE '^watch (matched|differed|stopped)' "$work/watch.log" 2>/dev/null; }
QUARZO_FRAME_LOG="$work/watch.log" run_windows "$work/dist" "./quarzo-$program.exe" --watch "replays\\$(basename "$replay")"
wait_for 60 "the replay on screen" watch_said started
# P holds the replay and plays it on; Right jumps 10 s ahead, unseen; then 4x to its end.
focus_window
press_until "the replay paused" p watch_said "paused at frame"
step "the replay paused" 12-watch-paused
press_until "the replay playing on" p watch_said "plays on"
press_until "a jump of 10 s" Right watch_said "jumped to frame"
xdotool keydown 4 sleep 0.06 keyup 4
wait_for 180 "the end of the watched replay" watch_ended
outcome=$(grep -E '^watch (matched|differed|stopped)' "$work/watch.log")
log "$outcome"
[[ "$outcome" == "watch matched score $score "* ]] || fail "watched to \"$outcome\", not to $score points"
wait_for 90 "the name on the high-score page" shows_row 210 "$row"
step "high-score page of the next start" 13-next-start
wait_for 60 "the kept replay sent" unsent_gone
on_table=$(table_rows)
log "world table: $on_table"
[ "$on_table" = "$name $score $level" ] || fail "the world table holds \"$on_table\", not \"$name $score $level\""
stop_game
log "screenshots in $shots"
