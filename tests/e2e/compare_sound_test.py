#!/usr/bin/env python3
"""The faults compare_sound.py must catch and what it must let pass as the
stream starts, on a made-up recording: a reference of tones and noise, and
recordings made from it with a fault cut in. Runs without Wine; exit code 0 when every case
comes out as expected."""
import array
import math
import os
import subprocess
import sys
import tempfile
import wave

RATE = 44100
BLOCK = 884                     # the program's ring block
RING = 100 * BLOCK
HERE = os.path.dirname(os.path.abspath(__file__))


def reference_frames(seconds):
    """Stereo frames of a tune: changing tones with a little noise."""
    state, frames = 12345, []
    for i in range(int(seconds * RATE)):
        state = (state * 214013 + 2531011) & 0xFFFFFFFF
        noise = ((state >> 16) & 0x7FFF) - 16384
        tone = 6000 * math.sin(2 * math.pi * (220 + 110 * (i // 5000 % 7)) * i / RATE)
        frames.append((int(tone + noise / 8), int(tone * 0.7 - noise / 8)))
    return frames


def write_wav(path, frames):
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(array.array("h", [s for f in frames for s in f]).tobytes())


def write_raw(path, frames):
    with open(path, "wb") as f:
        f.write(array.array("h", [s for fr in frames for s in fr]).tobytes())


def main():
    ref = reference_frames(9)
    silence = [(0, 0)] * 441
    at = 3 * RATE
    cases = [
        # name, recording, expected exit code
        ("the music as it is", silence * 20 + ref, 0),
        ("a dropout of 10 ms", silence * 20 + ref[:at] + silence + ref[at:], 3),
        ("a dropout of 0.3 s", silence * 20 + ref[:at] + silence * 30 + ref[at:], 3),
        ("a dropout, then 31 frames left out as the chain catches up", silence * 20 + ref[:at] + silence * 2
         + ref[at:at + 5000] + ref[at + 5031:], 3),
        ("a dropout as the device starts", silence * 20 + ref[:RATE // 2] + silence * 10 + ref[RATE // 2:], 0),
        ("a ring block played again two seconds late", silence * 20 + ref[:at] + ref[at - RING:at - RING + BLOCK]
         + ref[at + BLOCK:], 1),
        ("a block left out", silence * 20 + ref[:at] + ref[at + BLOCK:], 1),
        ("music left out at the start, before the ring is streamed", silence * 20 + ref[:1500] + ref[15000:], 0),
        ("a second left out as the device starts", silence * 20 + ref[RATE:], 0),
        ("music going on past the rendered reference", silence * 20 + ref + [(s // 3, t // 3) for s, t in ref[:2 * RATE]], 0),
        ("a changed block", silence * 20 + ref[:at] + [(s // 2, t // 2) for s, t in ref[at:at + 30 * BLOCK]]
         + ref[at + 30 * BLOCK:], 1),
        ("silence", silence * 400, 2),
        ("too short", silence * 20 + ref[:3 * RATE], 2),
        ("music starting well into the module", silence * 20 + ref[3 * RATE:] + ref[:3 * RATE], 1),
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        write_wav(os.path.join(work, "ref.wav"), ref)
        for name, recording, expected in cases:
            write_raw(os.path.join(work, "rec.raw"), recording)
            run = subprocess.run([sys.executable, os.path.join(HERE, "compare_sound.py"), os.path.join(work, "rec.raw"),
                                  os.path.join(work, "ref.wav"), "6"], capture_output=True, text=True)
            ok = run.returncode == expected
            failures += not ok
            print(f"{'ok  ' if ok else 'FAIL'} {name}: exit {run.returncode} (expected {expected})")
            if not ok:
                print("     " + run.stdout.replace("\n", "\n     "))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
