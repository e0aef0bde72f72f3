# Shared by the end-to-end scripts and the Windows tests that need a screen:
# a private copy of the project's Wine prefix, Xvfb on a free display, a
# PulseAudio null sink, polling with deadlines, and at exit the end of every
# process started here, by its id. Source it from bash.

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/quarzo-e2e.XXXXXX")"
started=()      # ids of the processes to end at exit, oldest first
t0=$SECONDS

log() { printf '[%3ds] %s\n' "$((SECONDS - t0))" "$*"; }
fail() { log "FAIL: $*"; exit 1; }

finish() {
  local status=$?
  set +e
  if [ -n "${WINEPREFIX:-}" ] && [ "$WINEPREFIX" = "$work/prefix" ]; then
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

# Waits up to 10 s for a process (not necessarily our child) to be gone.
stop_waiting_for() {
  local pid=$1 end=$((SECONDS + 10))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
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

# A copy of the project's prefix for this run alone, so that its wineserver
# and helper processes are ours and the desktop belongs to our display.
use_private_prefix() {
  local base="${QUARZO_WINEPREFIX:-$repo/build/wineprefix}"
  [ -f "$base/system.reg" ] || QUARZO_WINEPREFIX="$base" "$repo/scripts/wine-run" cmd /c exit 0 >/dev/null 2>&1
  cp -a "$base" "$work/prefix"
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
}

running() { kill -0 "$1" 2>/dev/null; }
