#!/usr/bin/env python3
"""Compares what the null sink recorded with what xmrender rendered.

compare_sound.py RECORDING.raw REFERENCE.wav SECONDS
    The recording (16-bit stereo little-endian at 44100 Hz) must be the
    reference's first SECONDS of music, sample for sample, in order. The
    program's samples pass Wine and the null sink unchanged, so each 20 ms
    window of the recording is found exactly in the reference. Between two
    windows the place in the reference moves on by the recorded time. Silence
    recorded where the music should go on is a dropout: the audio chain ran
    dry (Wine's feeding thread starved), which delays the music. An old block
    played again moves the place back, a block left out moves it forward, and
    a wrong module or a damaged block is not found at all.
    One allowance, for Wine's audio chain as its stream starts, not for the
    program: in the first second and a half after the first sound, music may
    be left out and dropouts may happen (Wine's stream drops 0.3 to 1 s as it
    starts, while the program's ring is untouched: every block of it was
    rendered before the device started). After that every dropout is a fault.
compare_sound.py RECORDING.raw --silent
    The recording must be silence.
Prints figures (music heard, dropouts). Exit code 0: it matched; 1: a fault;
2: no fault, but not yet SECONDS of music (record longer); 3: a dropout after
start-up, and whatever else went wrong after it (the caller may record again:
a thread of the audio chain starved now and then on a busy machine, where a
program that takes the CPU itself gives dropouts in every recording).
"""
import array
import sys
import wave

RATE = 44100
FRAME_BYTES = 4
WINDOW = 882                  # frames: 20 ms between probes
PROBE = 256                   # frames looked up in the reference (6 ms)
SILENCE = 4                   # largest sample value still counted as silence
SLACK = 8                     # frames: where a dropout's edge falls inside quiet samples
START_SKIP = 1.5              # seconds after the first sound in which music may be left out (see above)
GAP = 4                       # silent frames that part two stretches of sound
DROPOUT = "a dropout"


def samples_of_raw(path):
    data = array.array("h")
    with open(path, "rb") as f:
        raw = f.read()
    data.frombytes(raw[:len(raw) // FRAME_BYTES * FRAME_BYTES])   # the recorder may be mid-frame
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


def is_silent(samples, frame):
    return abs(samples[2 * frame]) <= SILENCE and abs(samples[2 * frame + 1]) <= SILENCE


def loud_stretches(samples, start):
    """(first, end) of each stretch of sound from start on: stretches are
    separated by at least GAP silent frames, and hold at least PROBE frames."""
    frames = len(samples) // 2
    stretches, first, quiet = [], None, 0
    for f in range(start, frames):
        if is_silent(samples, f):
            quiet += 1
            if first is not None and quiet == GAP:
                if f + 1 - GAP - first >= PROBE:
                    stretches.append((first, f + 1 - GAP))
                first = None
        else:
            if first is None:
                first = f
            quiet = 0
    if first is not None and frames - quiet - first >= PROBE:
        stretches.append((first, frames - quiet))
    return stretches


def first_sound(samples):
    return next((i // 2 for i, s in enumerate(samples) if abs(s) > SILENCE), None)


def find_all(haystack, needle, limit=64):
    """Frame numbers at which needle occurs in haystack (bytes)."""
    found, start = [], 0
    while len(found) < limit:
        at = haystack.find(needle, start)
        if at < 0:
            break
        if at % FRAME_BYTES == 0:
            found.append(at // FRAME_BYTES)
        start = at + 1
    return found


def follow(recorded, reference, seconds):
    """Looks up a probe every 20 ms of sound; returns (problems, figures)."""
    rec_bytes, ref_bytes = recorded.tobytes(), reference.tobytes()
    start, ref_start = first_sound(recorded), first_sound(reference)
    if start is None or ref_start is None:
        return ["no sound"], {}
    goal = ref_start + int(seconds * RATE)
    problems = []
    rec_at = ref_at = None        # the last probe: frame in the recording, in the reference
    dropouts = skipped = repeated = probes = unmatched = start_skipped = 0
    for first, end in loud_stretches(recorded, start):
        for window in list(range(first, end - PROBE, WINDOW)) + [end - PROBE]:
            probes += 1
            # A sample or two may come out changed where the chain recovers
            # from a dropout: try the window's probe a little further on.
            for probe_at in range(window, min(window + WINDOW, end) - PROBE + 1, PROBE // 2)[:3]:
                places = find_all(ref_bytes, rec_bytes[probe_at * FRAME_BYTES:(probe_at + PROBE) * FRAME_BYTES])
                if places:
                    break
            if not places:
                unmatched += 1
                continue
            if ref_at is None:
                rec_at, ref_at = probe_at, min(places, key=lambda p: abs(p - ref_start))
                if ref_at - ref_start > START_SKIP * RATE:
                    problems.append(f"the music starts {(ref_at - ref_start) / RATE:.2f} s into the module")
                continue
            elapsed = probe_at - rec_at
            silence = sum(1 for f in range(rec_at, probe_at) if is_silent(recorded, f))
            expected = ref_at + elapsed
            # A module may repeat itself sample for sample: prefer the place
            # the music should have reached, allowing for the silence since.
            fitting = [p for p in places if expected - silence - SLACK <= p <= expected + SLACK]
            place = min(fitting or places, key=lambda p: abs(p - expected))
            moved = place - ref_at
            if moved > elapsed + SLACK and probe_at - start <= START_SKIP * RATE:
                start_skipped += moved - elapsed
            elif moved > elapsed + SLACK:
                problems.append(f"{probe_at / RATE:.2f} s: {moved - elapsed} frames of music left out")
                skipped += moved - elapsed
            elif moved < elapsed - silence - SLACK:
                problems.append(f"{probe_at / RATE:.2f} s: {elapsed - silence - moved} frames of music played again")
                repeated += elapsed - silence - moved
            else:
                lost = max(0, elapsed - moved)
                dropouts += lost
                if lost > SLACK and probe_at - start > START_SKIP * RATE:
                    problems.append(f"{probe_at / RATE:.2f} s: {DROPOUT} of {lost / RATE * 1000:.0f} ms")
            rec_at, ref_at = probe_at, place
            # Past the goal the recording goes on beyond the rendered reference.
            if ref_at >= goal:
                break
        if ref_at is not None and ref_at >= goal:
            break
    if ref_at is None or ref_at < goal:
        heard = 0 if ref_at is None else ref_at - ref_start
        problems.append(f"only {heard / RATE:.1f} s of the music recorded")
    if unmatched:
        problems.append(f"{unmatched} of {probes} windows of sound not found in xmrender's output")
    figures = {"unmatched": unmatched, "probes": probes, "start": start / RATE, "heard": ((ref_at or ref_start) - ref_start) / RATE,
               "span": ((rec_at or start) - start) / RATE, "dropouts": dropouts / RATE,
               "skipped": skipped / RATE, "start_skipped": start_skipped / RATE, "repeated": repeated / RATE}
    return problems, figures


def main():
    if len(sys.argv) == 3 and sys.argv[2] == "--silent":
        recording = samples_of_raw(sys.argv[1])
        loudest = max((abs(s) for s in recording), default=0)
        print(f"recorded {len(recording) / 2 / RATE:.1f} s, loudest sample {loudest}")
        return 0 if recording and loudest <= SILENCE else 1
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    problems, figures = follow(samples_of_raw(sys.argv[1]), samples_of_wav(sys.argv[2]), float(sys.argv[3]))
    if figures:
        print(f"music starts {figures['start']:.2f} s into the recording; {figures['heard']:.1f} s of xmrender's "
              f"output heard in order, sample for sample, over {figures['span']:.1f} s "
              f"({figures['dropouts']:.2f} s of dropouts, {figures['start_skipped']:.2f} s left out as the device "
              f"started, {figures['skipped']:.2f} s left out later, "
              f"{figures['repeated']:.2f} s played again; {figures['unmatched']} of {figures['probes']} windows "
              f"not found)")
    for problem in problems[:10]:
        print(problem)
    if not problems:
        return 0
    if any(DROPOUT in problem for problem in problems):
        return 3
    return 2 if len(problems) == 1 and problems[0].startswith(("only ", "no sound")) else 1


if __name__ == "__main__":
    sys.exit(main())
