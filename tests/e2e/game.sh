#!/usr/bin/env bash
# game.sh DIST gdi|ddraw [SHOTS_DIR]: a whole game as a player has it. From a
# fresh dist folder: the attract pages go by, Space starts a game, the level
# announcement and the ship appear, the ship steers and fires until a block
# is hit, F8 pauses and resumes, the ship flies along the floor into the pile
# until its lives are gone, the game-over picture shows, a name is typed (F1
# and Delete, which type nothing, pressed first) and the entry ends: Enter in
# quarzo-ddraw, closing the window in quarzo-gdi; the name is then in
# score.dat and on the high-score page of the next start. Every step waits
# for its picture on screen, with a deadline. Screenshots of each step go to
# SHOTS_DIR/PROGRAM for a person.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
dist=$1 program=$2
shots="${3:-$work/shots}/$program"
name=tester
mkdir -p "$shots"
rm -f "$shots"/*.png
# A failed step leaves the screen it saw for a person to look at.
fail() {
  log "FAIL: $*"
  snapshot failed || true
  report_program
  exit 1
}

shows_text() { find_client_area "$program" && python3 "$repo/tests/e2e/screen.py" "$work/dist/gfx" "$client_x" "$client_y" text "$@" >/dev/null; }
shows_row() { find_client_area "$program" && python3 "$repo/tests/e2e/screen.py" "$work/dist/gfx" "$client_x" "$client_y" row "$@" >/dev/null; }
shows_sprite() { find_client_area "$program" && python3 "$repo/tests/e2e/screen.py" "$work/dist/gfx" "$client_x" "$client_y" sprite "$@" >/dev/null; }
snapshot() { find_client_area "$program" && crop_screen "$client_x" "$client_y" 640 480 "$shots/$1.png"; }
step() { log "$1 after ${waited}s"; snapshot "$2"; }

# Held keys as a player holds them; all are let go at the end of each phase.
held=()
hold() { xdotool keydown "$@"; held+=("$@"); }
let_go() { [ ${#held[@]} -eq 0 ] || xdotool keyup "${held[@]}"; held=(); }
# press_until WHAT KEY COMMAND...: presses KEY for 60 ms until COMMAND
# succeeds; a slow frame may miss a press, so up to three presses. F8 must be
# up again within 100 ms: the pause waits that long after F8 ends it, and a
# play step that still finds F8 held pauses again.
press_until() {
  local what=$1 key=$2 attempt
  shift 2
  for attempt in 1 2 3; do
    xdotool keydown "$key"
    sleep 0.06
    xdotool keyup "$key"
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
pause_gone() {
  ! shows_text 290 225 "pause mode" ||
    { find_client_area "$program" && screen_changes "$client_x" $((client_y + 40)) 640 380; }
}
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

use_private_prefix
start_screen "$(screen_for "$program")"
start_sound
start_game "$dist" "$program"
[ ! -e "$work/dist/score.dat" ] || fail "the dist folder already holds score.dat"

wait_for 60 "credits page" shows_text 210 180 "quarzo programmers and designers"
step "credits page" 01-credits
wait_for 40 "symbols page" shows_text 70 180 "quarzo symbols:"
step "symbols page" 02-symbols
wait_for 40 "high-score page with the default table" shows_row 210 "01  ........the kites........  000000  00"
step "high-score page" 03-high-scores
wait_for 60 "greetings page" shows_text 70 180 "1000 thanx goes out to the kite members:"
step "greetings page" 04-greetings

# Space is read as held on a title frame: hold it until the game has begun.
[ "$program" = ddraw ] || xdotool windowfocus --sync "$(xdotool search --name '^Quarzo - ' | head -n1)"
hold space
wait_for 30 "announcement of level 1" shows_text 240 220 "its time for level 1 now!"
let_go
step "level announcement" 05-announcement
wait_for 30 "ship" shows_sprite player_left 300 210
step "ship" 06-ship

# Shots at the ship's height meet every block on its way down (not along
# the floor, where landed blocks stop them).
hold Shift_L
wait_for 120 "a block shot (score above 0)" steer_until score_counts
step "first points" 07-play
# F8 alone, as a player presses it.
xdotool keyup "$heading"
let_go
press_until "pause" F8 shows_text 290 225 "pause mode"
snapshot 08-pause
press_until "end of the pause" F8 pause_gone

# Along the floor the ship runs into every block that has landed there.
along_floor=1
wait_for 240 "game-over picture" steer_until game_over_shown
step "game over" 09-game-over
xdotool keyup "$heading" Down
let_go

wait_for 30 "name entry" shows_text 245 380 "please enter your name"
wait_for 10 "new first row" shows_text 165 210 "01  "
xdotool key F1 Delete
for ((k = 1; k <= ${#name}; k++)); do
  xdotool key "${name:k-1:1}"
  wait_for 5 "letter $k of the name" shows_text 165 210 "01  ${name:0:k}"
done
step "name typed" 10-name-entry
if [ "$program" = gdi ]; then
  # A program ended during the name entry keeps the row as typed.
  stop_game
else
  xdotool key Return
  wait_for 10 "end of the name entry" shows_text 255 380 "press space to play"
  log "name entered after ${waited}s"
fi

file_has "$work/dist/score.dat" 340 || fail "score.dat was not written"
[ "$(stat -c %s "$work/dist/score.dat")" -eq 340 ] || fail "score.dat is not 340 bytes"
row=$(first_row "$work/dist/score.dat")
case "$row" in
  "01  $(printf '%-25s' "$name")  "*) log "score.dat: $row" ;;
  *) fail "score.dat's first row is \"$row\"" ;;
esac
[[ "$row" != *"  000000  "* ]] || fail "the game scored nothing"
[ "$program" = gdi ] || stop_game

log "next start"
run_windows "$work/dist" "./quarzo-$program.exe"
wait_for 90 "the name on the high-score page" shows_row 210 "$row"
step "high-score page of the next start" 11-next-start
stop_game
log "screenshots in $shots"
