#!/usr/bin/env bash
# window-sizes.sh DIST gdi|ddraw WxH SHOTS: on a 24-bit screen of W x H, where
# quarzo-ddraw cannot have 640 x 480 in 16 bits and so plays in its window
# (its caption says so):
# - the client area is 640 x 480 (without a window manager the X window is
#   the client area) and shows the title;
# - Alt+Enter covers the whole screen with the whole picture at the largest
#   whole scale, centred and sharp (pixels repeated, never blended), and
#   Alt+Enter again gives the window back as it was;
# - quarzo-ddraw plays there: Space brings the level's announcement;
# - quarzo-gdi, on Wine's own desktop, which draws the frames and maximises
#   as a window manager would: a double click on the caption maximises the
#   window and the whole picture shows at the largest whole scale, sharp.
# Screenshots of each step go to SHOTS.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
dist=$1 program=$2 screen=$3 shots=$4
width=${screen%x*} height=${screen#*x}
mkdir -p "$shots"
shot() { import -window root "$shots/$program-$screen-$1.png"; }

use_private_prefix
start_screen "${screen}x24"
start_sound
cp -r "$dist" "$work/dist"
export QUARZO_FRAME_LOG="$work/frames.log"
gfx="$work/dist/gfx"

window_id() { xdotool search --name '^Quarzo - ' 2>/dev/null | head -n1; }
# client_is W H: the window's X window (its client area) is W x H.
client_is() {
  local id
  id=$(window_id) && [ -n "$id" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(WIDTH|HEIGHT)=')"
  [ "$WIDTH" = "$1" ] && [ "$HEIGHT" = "$2" ]
}
# One look at the screen, which the checks below crop.
look() { import -window root "$work/screen.miff"; }
cropped() { convert "$work/screen.miff" -crop "$3x$4+$1+$2" +repage "$5"; }
# part_shown X Y SCALE PART.bmp PX PY W H: the screen at (X, Y) shows the top
# left W x H of gfx/PART.bmp, which the game draws at (PX, PY), each of its
# pixels repeated SCALE times: all but 2 % of them, within 16-bit colour's
# rounding. Blending neighbours would change far more along every edge of the
# pixel art.
part_shown() {
  local scale=$3 differing
  convert "$gfx/$4" -crop "$7x$8+0+0" +repage -scale "$((scale * 100))%" "$work/expected.png"
  cropped $(($1 + $5 * scale)) $(($2 + $6 * scale)) $(($7 * scale)) $(($8 * scale)) "$work/seen.png"
  differing=$(differing_pixels "$work/seen.png" "$work/expected.png")
  [ "${differing%.*}" -le $(($7 * $8 * scale * scale / 50)) ]
}
# The largest whole scale of 640 x 480 in a client area of W x H, and the
# picture's place there, centred: picture_scale, picture_x and picture_y.
place_picture() {
  local across=$(($1 / 640)) down=$(($2 / 480))
  picture_scale=$((across < down ? across : down))
  picture_x=$((($1 - 640 * picture_scale) / 2)) picture_y=$((($2 - 480 * picture_scale) / 2))
}
# whole_picture_in TOP: the title's logo at its top and its crystals at its
# bottom, where the picture lies in a client area of the screen's width from
# row TOP down, at the largest whole scale.
whole_picture_in() {
  place_picture "$width" $((height - $1))
  picture_y=$((picture_y + $1))
  look &&
    part_shown "$picture_x" "$picture_y" "$picture_scale" title_top.bmp 0 0 480 110 &&
    part_shown "$picture_x" "$picture_y" "$picture_scale" title_bottom.bmp 0 406 640 74
}
# The rows above the picture, down to row TOP, are black.
black_above() {
  [ "$picture_y" -eq "$1" ] && return 0
  [ "$(convert "$work/screen.miff" -crop "${width}x$((picture_y - $1))+0+$1" +repage -format '%[fx:maxima]' info:)" = 0 ]
}

log "quarzo-$program on a $screen screen"
run_windows "$work/dist" "./quarzo-$program.exe"
wait_for 60 "title of quarzo-$program" title_shown gdi
log "title shown after ${waited}s"
if [ "$program" = ddraw ]; then
  xdotool getwindowname "$(window_id)" | grep -q 'in a window' || fail "the caption does not say the game is in a window"
fi
client_is 640 480 || fail "the client area is ${WIDTH}x$HEIGHT, not 640x480"
log "client area 640x480"
shot window

xdotool windowfocus --sync "$(window_id)"
xdotool key alt+Return
wait_for 20 "the whole screen" client_is "$width" "$height"
wait_for 20 "the whole picture at the largest whole scale" whole_picture_in 0
black_above 0 || fail "the margin above the picture is not black"
convert "$work/screen.miff" "$shots/$program-$screen-whole-screen.png"
log "Alt+Enter: the whole screen, the picture at ${picture_scale}x at ($picture_x, $picture_y) (${waited}s)"
xdotool key alt+Return
wait_for 20 "the window back" client_is 640 480
wait_for 20 "the title in the window again" title_shown gdi
log "Alt+Enter again: the window as it was (${waited}s)"

if [ "$program" = ddraw ]; then
  xdotool windowfocus --sync "$(window_id)"
  xdotool keydown space sleep 0.1 keyup space
  shows_announcement() {
    find_client_area gdi && python3 "$repo/tests/e2e/screen.py" "$gfx" "$client_x" "$client_y" text 240 220 \
      "its time for level 1 now!" >/dev/null
  }
  wait_for 30 "announcement of level 1" shows_announcement
  shot play
  log "Space: level 1 announced in the window (${waited}s)"
fi

[ "$program" = gdi ] || exit 0
# Maximised: Wine's own desktop draws the frames and maximises, as a window
# manager would. It has no X window of its own for the program: the frame log
# says when the game draws.
kill "$program_pid"
stop_waiting_for "$program_pid"
wineserver -k 2>/dev/null || true
wineserver -w
rm -f "$QUARZO_FRAME_LOG"
first_frame() { grep -q '^start first frame' "$QUARZO_FRAME_LOG" 2>/dev/null; }
run_windows "$work/dist" explorer "/desktop=quarzo,${width}x$height" ./quarzo-gdi.exe
wait_for 60 "the first frame on Wine's desktop" first_frame
# The first window opens at the desktop's top left: its caption is there.
xdotool mousemove 200 12 click --repeat 2 --delay 100 1
# The client area is the screen less the caption, as high as the theme makes
# it: the first black row down the middle of the screen, where the margin
# above the picture begins.
caption_height() {
  look && caption=$(convert "$work/screen.miff" -crop "1x60+$((width / 2))+0" +repage -depth 8 txt:- |
    awk '/ \(0,0,0\)/ {split($1, at, "[,:]"); print at[2]; exit}') && [ -n "$caption" ] && [ "$caption" -gt 0 ]
}
maximised_picture() { caption_height && whole_picture_in "$caption"; }
wait_for 30 "the maximised picture at the largest whole scale" maximised_picture
black_above "$caption" || fail "the margin above the picture is not black"
convert "$work/screen.miff" "$shots/gdi-$screen-maximised.png"
log "maximised: the whole picture at ${picture_scale}x at ($picture_x, $picture_y) below a caption of $caption rows (${waited}s)"
