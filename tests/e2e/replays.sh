#!/usr/bin/env bash
# replays.sh DIST gdi|ddraw HEADLESS: the program keeps every game in replays/
# beside it, and watches one. A game is played until it scores; with the keys
# let go (no shot left in flight) the HUD's score is read and the program is
# ended, which keeps the game as far as it went. quarzo-headless (the Windows
# build's, under Wine) plays that replay back, by the program's rules, to the
# score the HUD showed; then
# "--watch" plays it in the program, at 4x, to the same score, and the title
# follows.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
dist=$1 program=$2 headless=$3
replays="$work/dist/replays"

shows_text() { find_client_area "$program" && python3 "$repo/tests/e2e/screen.py" "$work/dist/gfx" "$client_x" "$client_y" text "$@" >/dev/null; }
shows_sprite() { find_client_area "$program" && python3 "$repo/tests/e2e/screen.py" "$work/dist/gfx" "$client_x" "$client_y" sprite "$@" >/dev/null; }
hud_score() { find_client_area "$program" && python3 "$repo/tests/e2e/read_score.py" "$work/dist/gfx" "$client_x" "$client_y"; }
score_counts() { ! shows_text 60 3 "000000"; }
focus_window() { [ "$program" = ddraw ] || xdotool windowfocus --sync "$(xdotool search --name '^Quarzo - ' | head -n1)"; }
# Left and right in turn, firing, until a block is shot.
heading=Left turns=0
sweep_until() {
  if [ $((turns++ % 4)) -eq 0 ]; then
    xdotool keyup "$heading"
    if [ "$heading" = Left ]; then heading=Right; else heading=Left; fi
    xdotool keydown "$heading"
  fi
  "$@"
}
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }
end_program() {
  if [ "$program" = gdi ]; then
    "$repo/scripts/wine-run" taskkill /im quarzo-gdi.exe >/dev/null 2>&1
  else
    xdotool key Escape
  fi
  wait_for 30 "end of quarzo-$program" program_ended
  wineserver -w
}
watch_ended() { grep -q '^watch ' "$work/watch.log" 2>/dev/null; }
# A failed step also shows what the watching program logged.
fail() {
  log "FAIL: $*"
  [ ! -f "$work/watch.log" ] || grep -v '^fps' "$work/watch.log"
  report_program
  exit 1
}

use_private_prefix
start_screen "$(screen_for "$program")"
start_sound
start_game "$dist" "$program"
[ ! -e "$replays" ] || fail "the dist folder already holds replays/"

wait_for 60 "credits page" shows_text 210 180 "quarzo programmers and designers"
focus_window
xdotool keydown space
wait_for 30 "announcement of level 1" shows_text 240 220 "its time for level 1 now!"
xdotool keyup space
wait_for 30 "ship" shows_sprite player_left 300 210
xdotool keydown Shift_L
wait_for 120 "a block shot" sweep_until score_counts
xdotool keyup Shift_L "$heading"
sleep 2  # the last shots leave the playfield
shown=$(hud_score) || fail "the HUD's score cannot be read"
log "the HUD shows $shown points"
end_program

files=("$replays"/*.qzr)
[ ${#files[@]} -eq 1 ] && [ -f "${files[0]}" ] || fail "replays/ holds ${#files[@]} files, not the game's one"
replay=${files[0]}
log "kept: $(basename "$replay"), $(stat -c %s "$replay") bytes"
played=$("$repo/scripts/wine-run" "$headless" --dir "$work/dist" --replay "$replay" 2>&1 | tr -d '\r') || fail "quarzo-headless does not match the replay: $played"
log "quarzo-headless: $played"
[[ "$played" == *"\"score\":$shown,"* ]] || fail "played back to another score than the HUD's $shown: $played"

QUARZO_FRAME_LOG="$work/watch.log" run_windows "$work/dist" "./quarzo-$program.exe" --watch "replays\\$(basename "$replay")"
wait_for 60 "the replay on screen" shows_text 240 220 "its time for level 1 now!"
focus_window
xdotool key 4
wait_for 180 "the end of the watched replay" watch_ended
outcome=$(grep '^watch ' "$work/watch.log")
log "$outcome"
[[ "$outcome" == "watch matched score $shown "* ]] || fail "watched to \"$outcome\", not to $shown points"
wait_for 60 "the title after the replay" shows_text 210 180 "quarzo programmers and designers"
end_program
