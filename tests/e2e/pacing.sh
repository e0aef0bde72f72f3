#!/usr/bin/env bash
# pacing.sh DIST gdi|ddraw: the program paces its frames: by its frame log
# (QUARZO_FRAME_LOG) it never shows more than 63 frames a second at the title
# or in play. A busy machine may show fewer; the figures say how many. Also
# prints, for a person and not checked, the start-up timeline (launch,
# window, the program's own steps, title on screen) and the CPU the
# program's process takes at the title.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
dist=$1 program=$2
export QUARZO_FRAME_LOG="$work/frames.log"

use_private_prefix
start_screen "$(screen_for "$program")"
start_sound
# A wineserver already running, as on a desktop where Wine was used before.
wineserver -p
"$repo/scripts/wine-run" cmd /c exit 0 >/dev/null 2>&1

launched=$(date +%s%3N)
start_game "$dist" "$program"
start_up=$(python3 "$repo/tests/e2e/startup.py" "$work/dist/gfx" "$program" "$launched") || fail "$start_up"
log "start-up: $start_up"
log "the program's own steps: $(grep '^start ' "$QUARZO_FRAME_LOG" | sed 's/^start //' | paste -sd, | sed 's/,/, /g')"

# The frame log's lines of the next SECONDS seconds.
frame_lines() {
  local from
  from=$(grep -c '^fps ' "$QUARZO_FRAME_LOG" || true)
  sleep "$1"
  grep '^fps ' "$QUARZO_FRAME_LOG" | tail -n +$((from + 2))   # the first may straddle the change
}
# check_fps WHERE LINES: no second shows more than 63 frames; fewer than 57
# in the median second is a machine too busy to keep up, told, not failed.
check_fps() {
  local median most
  [ -n "$2" ] || fail "no frame log lines $1"
  log "$1: $(echo "$2" | tr '\n' ';' | sed 's/;$//; s/;/; /g')"
  median=$(echo "$2" | awk '{print $2}' | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}')
  most=$(echo "$2" | awk '{print $2}' | sort -n | tail -n1)
  awk -v f="$most" 'BEGIN {exit !(f <= 63)}' || fail "$1: $most frames in a second: not paced"
  awk -v f="$median" 'BEGIN {exit !(f >= 57)}' || log "$1: only $median frames a second: the machine is too busy"
}

# The Windows process of the program in our prefix, and its CPU seconds.
program_process() {
  local pid
  for pid in $(pgrep -f "quarzo-$program.exe"); do
    case "$(cat "/proc/$pid/comm" 2>/dev/null)" in "quarzo-$program"*) ;; *) continue ;; esac
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" || continue
    echo "$pid"
    return 0
  done
  return 1
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

pid=$(program_process) || fail "no process of quarzo-$program found"
ticks_before=$(cpu_ticks "$pid")
title_lines=$(frame_lines 6)
ticks_after=$(cpu_ticks "$pid")
log "CPU at the title: $(awk -v t=$((ticks_after - ticks_before)) -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.2f", t / hz / 6}') of a core"
check_fps "at the title" "$title_lines"

xdotool keydown space
sleep 0.3
xdotool keyup space
sleep 5   # the level announcement waits 3 s inside a frame
play_lines=$(frame_lines 6)
check_fps "in play" "$play_lines"
running "$program_pid" || fail "quarzo-$program ended by itself"
