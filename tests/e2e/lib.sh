# Shared by the end-to-end scripts and the Windows tests that need a screen:
# a private copy of the project's Wine prefix, Xvfb on a free display, a
# PulseAudio null sink, polling with deadlines, and at exit the end of every
# process started here, by its id. Source it from bash.

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/quarzo-e2e.XXXXXX")"
started=()      # ids of the processes to end at exit, oldest first
t0=$SECONDS

log() { printf '[%3ds] %s\n' "$((SECONDS - t0))" "$*"; }
fail() {
  log "FAIL: $*"
  report_program
  exit 1
}

# What a failed run knows of the Windows program: whether it still runs, the
# windows on the screen (a message box of the program's shows there), and its last output.
report_program() {
  [ -n "${program_pid:-}" ] || return 0
  if running "$program_pid"; then log "the program still runs"; else log "the program has ended"; fi
  local id names=()
  for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    names+=("\"$(xdotool getwindowname "$id" 2>/dev/null)\"")
  done
  log "windows shown: ${names[*]:-none}"
  [ -s "$work/program.log" ] && tail -n 20 "$work/program.log"
  return 0
}

finish() {
  local status=$?
  set +e
  # The Windows side first, while its display and sound server still exist.
  if [ -n "${program_pid:-}" ] && running "$program_pid"; then
    kill "$program_pid" 2>/dev/null
    stop_waiting_for "$program_pid"
  fi
  if [ "${WINEPREFIX:-}" = "$work/prefix" ]; then
    wineserver -k 2>/dev/null     # the private prefix's server: only our programs use it
    wineserver -w 2>/dev/null
  fi
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    kill "${started[i]}" 2>/dev/null
  done
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    stop_waiting_for "${started[i]}"
  done
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM

# real-time.sh may have raised this session's share of the CPU. The servers
# the check starts leave the session: Wine's server, which every wait of the
# program's threads passes through, and the sound server's main thread. They
# get the same share.
raised_nice=$(sed -n 's/.* nice \(-[0-9]*\)$/\1/p' /proc/self/autogroup 2>/dev/null || true)
share_cpu() { [ -z "$raised_nice" ] || echo "$raised_nice" >"/proc/$1/autogroup" 2>/dev/null || true; }
# The id of the running server of WINEPREFIX (its folder is named by the
# prefix's device and inode), or nothing.
prefix_server() {
  local name pid
  printf -v name 'server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")"
  for pid in $(pgrep '^wineserver'); do
    [[ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" == */"$name" ]] && echo "$pid" && return
  done
  return 0
}
# Gives the program's server the check's share once the program has started it.
share_cpu_with_server() {
  [ -n "$raised_nice" ] || return 0
  local server="" end=$((SECONDS + 30))
  while [ -z "$server" ] && [ $SECONDS -lt $end ]; do
    server=$(prefix_server)
    [ -n "$server" ] || sleep 0.1
  done
  [ -z "$server" ] || share_cpu "$server"
}

# Waits up to 10 s for a process (not necessarily our child) to be gone.
stop_waiting_for() {
  local pid=$1 end=$((SECONDS + 10))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
  return 0
}

# wait_for SECONDS WHAT COMMAND...: runs COMMAND until it succeeds; fails the
# script after SECONDS. Sets waited to the seconds it took.
wait_for() {
  local seconds=$1 what=$2 start=$SECONDS
  shift 2
  until "$@"; do
    [ $((SECONDS - start)) -lt "$seconds" ] || fail "no $what within ${seconds}s"
    sleep 0.2
  done
  waited=$((SECONDS - start))
}

# A prefix for this run alone, so that its wineserver and helper processes are
# ours and the desktop belongs to our display. It is copied from the pristine
# prefix nothing runs in, never from the shared one that other tests write.
use_private_prefix() {
  "$repo/scripts/wine-run" --new-prefix "$work/prefix"
  export QUARZO_WINEPREFIX="$work/prefix" WINEPREFIX="$work/prefix"
}

# start_screen WxHxDEPTH: an Xvfb on a display number it picks itself.
start_screen() {
  Xvfb -displayfd 3 -nolisten tcp -screen 0 "$1" 3>"$work/display" 2>"$work/xvfb.log" &
  started+=($!)
  wait_for 20 "Xvfb display" test -s "$work/display"
  export DISPLAY=":$(head -n1 "$work/display")"
}

# A PulseAudio daemon with a null sink, in a runtime folder of its own.
start_sound() {
  local run="$work/pulse"
  mkdir -p "$run/home"
  HOME="$run/home" XDG_RUNTIME_DIR="$run" pulseaudio -n --daemonize --exit-idle-time=-1 \
    --load=module-null-sink --load=module-native-protocol-unix 2>>"$work/pulse.log" ||
    fail "PulseAudio did not start: $(tail -n3 "$work/pulse.log")"
  started+=("$(cat "$run/pulse/pid")")
  share_cpu "$(cat "$run/pulse/pid")"
  export PULSE_SERVER="unix:$run/pulse/native" PULSE_COOKIE="$run/home/.config/pulse/cookie"
}

# run_windows DIR PROGRAM [ARGS...]: starts a Windows program from DIR in the
# background; its id is in program_pid.
run_windows() {
  local dir=$1
  shift
  (cd "$dir" && exec "$repo/scripts/wine-run" "$@") >"$work/program.log" 2>&1 &
  program_pid=$!
  started+=("$program_pid")
  share_cpu_with_server
}

running() { kill -0 "$1" 2>/dev/null; }

# file_has FILE BYTES: whether FILE holds at least BYTES bytes.
file_has() { [ -f "$1" ] && [ "$(stat -c %s "$1")" -ge "$2" ]; }

# The program's part of the screen: the window's client area (gdi, found by
# its caption; without a window manager the X window is the client area) or
# the whole screen (ddraw). Sets client_x and client_y.
find_client_area() {
  if [ "$1" = gdi ]; then
    local id
    id=$(xdotool search --name '^Quarzo - ' 2>/dev/null | head -n1) || return 1
    [ -n "$id" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(X|Y)=')"
    client_x=$X client_y=$Y
  else
    client_x=0 client_y=0
  fi
}

# crop_screen X Y W H OUT.png: that part of a fresh screenshot.
crop_screen() {
  import -window root -crop "$3x$4+$1+$2" +repage "$5" 2>/dev/null
}

# differing_pixels A B: how many pixels differ by more than 4 % (16-bit colour
# rounding stays below that).
differing_pixels() {
  compare -metric AE -fuzz 4% "$1" "$2" null: 2>&1 | cut -d' ' -f1
}

# shows_picture X Y W H REFERENCE.bmp: whether the screen shows the top-left
# W by H pixels of the picture at (X, Y), all but 2 % of them.
shows_picture() {
  crop_screen "$1" "$2" "$3" "$4" "$work/seen.png" || return 1
  convert "$5" -crop "$3x$4+0+0" +repage "$work/expected.png"
  local differing
  differing=$(differing_pixels "$work/seen.png" "$work/expected.png")
  [ "${differing%.*}" -le $(($3 * $4 / 50)) ]
}

# screen_changes X Y W H: whether that part of the screen changes between
# two screenshots (the title's raster bars move every frame).
screen_changes() {
  crop_screen "$1" "$2" "$3" "$4" "$work/before.png" || return 1
  crop_screen "$1" "$2" "$3" "$4" "$work/after.png" || return 1
  [ "$(differing_pixels "$work/before.png" "$work/after.png" | cut -d. -f1)" -gt 0 ]
}

# The sink inputs playing now (the program's music).
# Streams of our own (a silent keep-alive) are counted in quiet_streams.
quiet_streams=0
playing_streams() { echo $(( $(pactl list short sink-inputs 2>/dev/null | grep -c protocol-native) - quiet_streams )); }
music_playing() { [ "$(playing_streams)" -ge 1 ]; }
music_stopped() { [ "$(playing_streams)" -eq 0 ]; }

# screen_for PROGRAM: the Xvfb screen each program needs (ddraw takes it full
# screen at its own mode; the window fits on a larger desktop).
screen_for() { if [ "$1" = ddraw ]; then echo 640x480x16; else echo 1024x768x24; fi; }

# start_game DIST PROGRAM: copies the dist folder (the run may write
# score.dat or lose files) and starts the program there.
start_game() {
  cp -r "$1" "$work/dist"
  run_windows "$work/dist" "./quarzo-$2.exe"
}

# The title picture in the program's client area: the logo's left part
# (the version line sits at its lower right).
title_shown() { find_client_area "$1" && shows_picture "$client_x" "$client_y" 480 110 "$work/dist/gfx/title_top.bmp"; }
title_moves() { find_client_area "$1" && screen_changes $((client_x + 44)) $((client_y + 160)) 548 217; }

# steer_until COMMAND...: sweeps the ship from wall to wall, turning every
# few looks at the screen, until COMMAND succeeds (for wait_for). With
# along_floor=1 it also takes the ship down: Down is held on every other look only: the floor throws the
# ship back up as fast as it came, and with no vertical key the ship slows
# down, so it stays near the floor instead of bouncing between floor and top.
turns=0 heading=Left along_floor=0
steer_until() {
  if [ $((turns % 4)) -eq 0 ]; then
    xdotool keyup "$heading"
    if [ "$heading" = Left ]; then heading=Right; else heading=Left; fi
    xdotool keydown "$heading"
  fi
  if [ $((turns++ % 2)) -eq 0 ] && [ $along_floor = 1 ]; then xdotool keydown Down; else xdotool keyup Down; fi
  "$@"
}
