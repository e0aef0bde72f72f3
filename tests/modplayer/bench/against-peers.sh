#!/usr/bin/env bash
# CPU time of our player against xmp and openmpt123 for the same work: the first 60 s of every
# module of the shared corpus, linear interpolation, 16-bit stereo at 44100 Hz, written to a WAV.
#
#   against-peers.sh [--rounds N] [XMRENDER]   rounds of the three, side by side; prints the
#                                              median of ours/xmp and ours/openmpt123 per round
#   against-peers.sh --only PLAYER [XMRENDER]  renders the corpus once with ours, xmp or openmpt123
#
# XMRENDER defaults to build/native/tools/xmrender/xmrender (a native build of the tree).
set -euo pipefail

root=$(cd "$(dirname "$0")/../../.." && pwd)
corpus="$root/../shared/xm-corpus"
rounds=5
only=
while [ $# -gt 0 ]; do
    case $1 in
        --rounds) rounds=$2; shift 2 ;;
        --only) only=$2; shift 2 ;;
        *) break ;;
    esac
done
xmrender=${1:-$root/build/native/tools/xmrender/xmrender}
[ -x "$xmrender" ] || { echo "no xmrender at $xmrender" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

render() {
    local module
    for module in "$corpus"/*.xm; do
        case $1 in
            ours) "$xmrender" "$module" "$out/ours.wav" --seconds 60 --rate 44100 ;;
            xmp) xmp --norc --nocmd --quiet -i linear -f 44100 -t 60 -d wav -o "$out/xmp.wav" "$module" ;;
            openmpt123) openmpt123 --batch --quiet --force --end-time 60 --samplerate 44100 --no-float --filter 2 \
                -o "$out/openmpt123.wav" "$module" ;;
            *) echo "no such player: $1" >&2; return 1 ;;
        esac >/dev/null 2>&1
    done
}

# User plus system CPU seconds of one render of the corpus.
cpuSeconds() {
    local TIMEFORMAT='%U %S'
    { time render "$1" 2>/dev/null; } 2>&1 | awk '{ print $1 + $2 }'
}

if [ -n "$only" ]; then
    render "$only"
    exit
fi

ratios=()
for ((round = 1; round <= rounds; ++round)); do
    ours=$(cpuSeconds ours)
    xmp=$(cpuSeconds xmp)
    mpt=$(cpuSeconds openmpt123)
    printf 'round %d: ours %.3f s, xmp %.3f s, openmpt123 %.3f s\n' "$round" "$ours" "$xmp" "$mpt"
    ratios+=("$(awk -v a="$ours" -v b="$xmp" -v c="$mpt" 'BEGIN { print a / b, a / c }')")
done
printf '%s\n' "${ratios[@]}" | sort -n -k1,1 | awk '{ x[NR] = $1 } END { printf "ours/xmp %.3f (median of %d)\n", x[int((NR + 1) / 2)], NR }'
printf '%s\n' "${ratios[@]}" | sort -n -k2,2 | awk '{ y[NR] = $2 } END { printf "ours/openmpt123 %.3f (median of %d)\n", y[int((NR + 1) / 2)], NR }'
