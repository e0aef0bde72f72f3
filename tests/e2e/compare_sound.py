#!/usr/bin/env python3
"""Compares what the null sink recorded with what xmrender rendered.

compare_sound.py RECORDING.raw REFERENCE.wav SECONDS
    The recording (16-bit stereo little-endian at 44100 Hz) must hold the
    reference's first SECONDS, in order. It is cut into half-second pieces
    from the first sound on, and each piece is matched by its loudness
    envelope (10 ms windows) against the reference, no earlier than the
    previous piece and at most half a second later: a starved audio chain
    may pause (dropouts delay the rest) but never reorders the music. Most
    pieces must match, and at the same level as the reference.
compare_sound.py RECORDING.raw --silent
    The recording must be silence.
Prints one line of figures; the exit code tells whether it matched.
"""
import array
import math
import sys
import wave

RATE = 44100
WINDOW = RATE // 100          # 10 ms
MIN_CORRELATION = 0.8          # a piece matches the reference
MIN_MATCHING_PIECES = 0.75     # share of pieces that must match
PIECE = 50                     # windows: half a second
MAX_LEVEL_DIFFERENCE_DB = 1.5
SILENCE = 4                   # largest sample value still counted as silence
ONSET_RMS = 50.0


def samples_of_raw(path):
    data = array.array("h")
    with open(path, "rb") as f:
        data.frombytes(f.read())
    if sys.byteorder != "little":
        data.byteswap()
    return data


def samples_of_wav(path):
    with wave.open(path, "rb") as w:
        if w.getnchannels() != 2 or w.getsampwidth() != 2 or w.getframerate() != RATE:
            sys.exit(f"{path}: expected 16-bit stereo at {RATE} Hz")
        data = array.array("h")
        data.frombytes(w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        data.byteswap()
    return data


def envelope(samples):
    """RMS of both channels over each 10 ms window."""
    per_window = WINDOW * 2
    result = []
    for start in range(0, len(samples) - per_window + 1, per_window):
        chunk = samples[start:start + per_window]
        result.append(math.sqrt(sum(s * s for s in chunk) / per_window))
    return result


def onset(env):
    return next((i for i, value in enumerate(env) if value > ONSET_RMS), None)


def correlation(a, b):
    n = len(a)
    mean_a, mean_b = sum(a) / n, sum(b) / n
    cov = sum((x - mean_a) * (y - mean_b) for x, y in zip(a, b))
    var_a = sum((x - mean_a) ** 2 for x in a)
    var_b = sum((y - mean_b) ** 2 for y in b)
    return cov / math.sqrt(var_a * var_b) if var_a > 0 and var_b > 0 else 0.0


def rms(values):
    return math.sqrt(sum(v * v for v in values) / len(values))


def main():
    if len(sys.argv) == 3 and sys.argv[2] == "--silent":
        recording = samples_of_raw(sys.argv[1])
        loudest = max((abs(s) for s in recording), default=0)
        print(f"recorded {len(recording) / 2 / RATE:.1f} s, loudest sample {loudest}")
        return 0 if recording and loudest <= SILENCE else 1
    if len(sys.argv) != 4:
        sys.exit(__doc__)

    recorded = envelope(samples_of_raw(sys.argv[1]))
    reference = envelope(samples_of_wav(sys.argv[2]))
    pieces = int(float(sys.argv[3]) * 100) // PIECE
    start = onset(recorded)
    if start is None or onset(reference) is None:
        print(f"no sound: recording onset {start}")
        return 1
    if start + pieces * PIECE > len(recorded) or pieces * PIECE + PIECE > len(reference):
        print(f"recording too short: {len(recorded) / 100:.1f} s")
        return 1
    at = 0            # where in the reference the previous piece matched
    matched = []      # (recording piece, reference piece) that match
    for k in range(pieces):
        piece = recorded[start + k * PIECE:start + (k + 1) * PIECE]
        lowest = at if k else 0
        candidates = range(lowest, min(lowest + PIECE + 1, len(reference) - PIECE))
        value, where = max((correlation(piece, reference[t:t + PIECE]), t) for t in candidates)
        if value >= MIN_CORRELATION:
            matched.append((piece, reference[where:where + PIECE]))
            at = where + PIECE
        else:
            at = at + PIECE if k else 0
    if not matched:
        print(f"no piece of {pieces} matches the reference")
        return 1
    level_db = 20 * math.log10(rms([v for p, _ in matched for v in p]) / rms([v for _, r in matched for v in r]))
    share = len(matched) / pieces
    print(f"music starts {start / 100:.2f} s into the recording; {len(matched)} of {pieces} half-second pieces "
          f"match xmrender's output in order (envelope correlation >= {MIN_CORRELATION}); "
          f"their level {level_db:+.2f} dB against it")
    return 0 if share >= MIN_MATCHING_PIECES and abs(level_db) <= MAX_LEVEL_DIFFERENCE_DB else 1


if __name__ == "__main__":
    sys.exit(main())
