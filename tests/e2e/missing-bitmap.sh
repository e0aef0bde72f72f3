#!/usr/bin/env bash
# missing-bitmap.sh DIST gdi|ddraw: with a bitmap gone from gfx/, the game's
# "Graphics load-error!" box and then the shell's box appear, and the program
# ends with exit code 0 once both are answered.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
dist=$1 program=$2
if [ "$program" = gdi ]; then
  shell_text="there is a problem. cant init the game."
else
  shell_text="Cant Init the Game. Exitcode: 21"
fi

use_private_prefix
start_screen "$(screen_for "$program")"
cp -r "$dist" "$work/dist"
rm "$work/dist/gfx/font.bmp"
# Wine traces each message box's text as the box opens.
export WINEDEBUG="-all,trace+msgbox"
run_windows "$work/dist" "./quarzo-$program.exe"

box_says() { grep -qF "MSGBOX_OnInit L\"$1\"" "$work/program.log" && xdotool search --name '^Error$' >/dev/null; }
answer_box() {
  local box
  box=$(xdotool search --name '^Error$' | head -n1)
  xdotool windowfocus --sync "$box" key Return
}

wait_for 60 "\"Graphics load-error!\" box" box_says "Graphics load-error!"
log "\"Graphics load-error!\" shown after ${waited}s"
answer_box
wait_for 30 "\"$shell_text\" box" box_says "$shell_text"
log "\"$shell_text\" shown after ${waited}s"
answer_box
wait_for 30 "end of quarzo-$program" bash -c "! kill -0 $program_pid 2>/dev/null"
status=0
wait "$program_pid" || status=$?
[ "$status" -eq 0 ] || fail "quarzo-$program ended with exit code $status"
log "ended with exit code 0 (${waited}s)"
