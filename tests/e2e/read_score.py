#!/usr/bin/env python3
"""read_score.py GFX OX OY: the six-digit score the HUD shows now, read off
one screenshot with the game's font (screen.py), or nothing and exit code 1
when a place shows no digit. A digit whose strokes lie inside another's (1 in
4, 3 in 8) matches too where the other is shown: the one with the most
matching strokes wins."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen  # noqa: E402

SCORE_X, SCORE_Y, DIGITS = 60, 3, 6


def main():
    gfx, ox, oy = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    width, shot = screen.screenshot()
    score = ""
    for place in range(DIGITS):
        best = None
        for digit in "0123456789":
            expected = screen.text_pixels(gfx, digit, SCORE_X + 7 * place, SCORE_Y)
            matching = screen.matching_pixels(shot, width, ox, oy, expected)
            if matching >= screen.MIN_SHARE * len(expected) and (best is None or matching > best[0]):
                best = (matching, digit)
        if best is None:
            return 1
        score += best[1]
    print(int(score))
    return 0


if __name__ == "__main__":
    sys.exit(main())
