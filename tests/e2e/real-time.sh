#!/usr/bin/env bash
# real-time.sh SCRIPT [ARGS...]: runs an end-to-end check that measures sound
# or pictures in real time in a session of its own, whose share of the CPU is
# raised where the system allows it (as root, or with CAP_SYS_NICE). Other
# work on a busy machine (a build, another checkout's tests) would otherwise
# starve Wine's audio thread, and the music check would count dropouts that a
# player at an idle desktop never hears. A program that takes the CPU itself
# still starves its own threads: they share that session's share.
set -euo pipefail
exec setsid --wait bash -c 'echo -20 >/proc/self/autogroup 2>/dev/null || true; exec bash "$@"' real-time "$@"
