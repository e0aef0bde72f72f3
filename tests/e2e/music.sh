#!/usr/bin/env bash
# music.sh DIST XMRENDER.exe gdi|ddraw: what the program plays at the title,
# recorded from the null sink's monitor, is xmrender's rendering of music.xm
# sample for sample and in order over the first 20 seconds, without a
# dropout or a lost, repeated or changed block once the stream has started
# (compare_sound.py says what it allows as the stream starts; a recording
# with a dropout gets one more, see below); without music.xm the program runs
# silent.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
dist=$1 xmrender=$2 program=$3
seconds=20
bytes_per_second=$((44100 * 4))

use_private_prefix
start_screen "$(screen_for "$program")"
start_sound
# A silent stream keeps the sink running, so that the monitor records in
# real time from the first sample the program plays.
pacat --playback --raw --format=s16le --rate=44100 --channels=2 /dev/zero &
started+=($!)
quiet_streams=1
"$repo/scripts/wine-run" "$xmrender" "$dist/music.xm" "$work/reference.wav" --seconds $((seconds + 2)) >/dev/null 2>&1 ||
  fail "xmrender could not render $dist/music.xm"

record() {
  parec -d null.monitor --raw --format=s16le --rate=44100 --channels=2 >"$1" &
  recorder=$!
  started+=("$recorder")
}

# record_title_music: starts the program and records its title music until
# the recording holds the module's first seconds; compared holds the figures.
# Returns compare_sound.py's verdict: 0, 1 (a fault) or 3 (a dropout).
record_title_music() {
  record "$work/with-music.raw"
  start_game "$dist" "$program"
  wait_for 60 "music stream" music_playing
  # Nothing else runs while the music is recorded: a comparison now and then
  # would take the CPU that Wine's sound thread needs, and cause the very
  # dropouts the check looks for. The stream may start a little late, so the
  # recording then runs a few seconds past the goal.
  wait_for 90 "$((seconds + 4)) s recorded" file_has "$work/with-music.raw" \
    $(($(stat -c %s "$work/with-music.raw") + bytes_per_second * (seconds + 4)))
  # Should the music have started later still, the recording is looked at
  # every few seconds until it holds the module's first seconds.
  local status deadline=$((SECONDS + 90))
  while :; do
    status=0
    python3 "$repo/tests/e2e/compare_sound.py" "$work/with-music.raw" "$work/reference.wav" "$seconds" \
      >"$work/compared" || status=$?
    [ "$status" -eq 2 ] || break
    [ $SECONDS -lt $deadline ] || fail "no ${seconds}s of music within 90s: $(cat "$work/compared")"
    sleep 4
  done
  kill "$recorder"
  return "$status"
}

end_game() {
  kill "$program_pid"
  stop_waiting_for "$program_pid"
  wineserver -w
  rm -rf "$work/dist"
}

# A dropout gets one more recording: on a busy machine a thread of Wine's
# audio chain starves now and then, while a program that takes the CPU
# itself (as an unpaced loop did) gives dropouts in every recording.
status=0
record_title_music || status=$?
if [ "$status" -eq 3 ]; then
  log "a dropout, recording once more: $(tr '\n' ' ' <"$work/compared")"
  end_game
  status=0
  record_title_music || status=$?
fi
[ "$status" -eq 0 ] || fail "the recording is not xmrender's output: $(cat "$work/compared")"
log "$(head -n1 "$work/compared")"

log "without music.xm"
end_game
cp -r "$dist" "$work/silent-dist"
rm "$work/silent-dist/music.xm"
record "$work/silent.raw"
start_game "$work/silent-dist" "$program"
wait_for 60 "title of quarzo-$program" title_shown "$program"
start=$(stat -c %s "$work/silent.raw")
wait_for 30 "3 s recorded while the game runs" file_has "$work/silent.raw" $((start + bytes_per_second * 3))
running "$program_pid" || fail "quarzo-$program ended without its music"
kill "$recorder"
python3 "$repo/tests/e2e/compare_sound.py" "$work/silent.raw" --silent || fail "the program made a sound"
