#!/usr/bin/env bash
# on-screen.sh WxHxDEPTH PROGRAM.exe [ARGS...]: runs a Windows test program
# under Wine on an Xvfb screen of its own and passes its exit code on.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

screen=$1
shift
use_private_prefix
start_screen "$screen"
status=0
"$repo/scripts/wine-run" "$@" || status=$?
exit "$status"
