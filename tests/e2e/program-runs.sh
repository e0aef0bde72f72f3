#!/usr/bin/env bash
# program-runs.sh DIST gdi|ddraw: the program opens its window (gdi) or takes
# the full screen (ddraw: the screen offers 640x480x16, so not its window),
# draws the title, keeps running with its music, and ends with exit code 0
# when its window is closed (gdi: taskkill posts WM_CLOSE) or Escape is
# pressed (ddraw), music stopped, nothing left behind.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
dist=$1 program=$2

use_private_prefix
start_screen "$(screen_for "$program")"
start_sound
start_game "$dist" "$program"

wait_for 60 "title of quarzo-$program" title_shown "$program"
log "title shown after ${waited}s"
if [ "$program" = ddraw ] && xdotool search --name 'in a window' >/dev/null 2>&1; then
  fail "quarzo-ddraw is in a window where the screen is 640x480x16"
fi
wait_for 20 "title animation" title_moves "$program"
log "title animates (${waited}s)"
wait_for 20 "music stream" music_playing
log "music playing (${waited}s)"
running "$program_pid" || fail "quarzo-$program ended by itself"

if [ "$program" = gdi ]; then
  "$repo/scripts/wine-run" taskkill /im quarzo-gdi.exe >/dev/null 2>&1
else
  xdotool key Escape
fi
wait_for 30 "end of quarzo-$program" bash -c "! kill -0 $program_pid 2>/dev/null"
status=0
wait "$program_pid" || status=$?
[ "$status" -eq 0 ] || fail "quarzo-$program ended with exit code $status"
log "ended with exit code 0 (${waited}s)"
music_stopped || fail "a sound stream is still open"
# The private prefix's server ends once no Windows process is left.
timeout 30 wineserver -w || fail "Windows processes left behind"
log "music stopped, no Windows process left"
