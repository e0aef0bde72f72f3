#!/usr/bin/env python3
"""Tells whether the screen shows a picture or a line of text where the game
draws it, from one screenshot of the X screen.

screen.py GFX OX OY sprite NAME X Y
    the opaque (non-magenta) pixels of gfx/NAME.bmp at (X, Y)
screen.py GFX OX OY text X Y TEXT
    TEXT in the game's 7 x 11 font, 7 pixels per character, at (X, Y)
screen.py GFX OX OY row Y TEXT
    TEXT as a row of the high-score page at height Y, wherever its slide has
    brought it, as long as the whole row is on the panel: rows move 5 pixels
    a frame to and from x = 165, so on a slow machine they may never rest
    there while the screen is looked at

(OX, OY) is the game's client area on the screen. A picture counts as shown
when at least 95 % of its opaque pixels are within 12 of 255 per channel on
screen (16-bit 5-6-5 colour loses up to 8). The exit code says whether it is
shown; one line of figures goes to stdout.
"""
import os
import struct
import subprocess
import sys

MAGENTA = (255, 0, 255)
TOLERANCE = 12
MIN_SHARE = 0.95
FONT_CHARS = "0123456789abcdefghijklmnopqrstuvwxyz!?.,:/)-+"
FONT_CHARS = FONT_CHARS[:40] + " " + FONT_CHARS[40:]   # space follows the comma
CELL_W, CELL_H, CELLS_PER_ROW = 7, 11, 20
ROW_HOME_X = 165
PANEL_LEFT, PANEL_RIGHT = 64, 576   # the opening between the sides of the frame


def read_bmp(path):
    """A 24-bit uncompressed bitmap as (width, height, rows of (r, g, b))."""
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 24:
        sys.exit(f"{path}: not a 24-bit bitmap")
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        source_row = abs(height) - 1 - y if height > 0 else y
        base = offset + source_row * stride
        rows.append([(data[base + 3 * x + 2], data[base + 3 * x + 1], data[base + 3 * x]) for x in range(width)])
    return width, abs(height), rows


def screenshot():
    """The X screen as (width, pixel bytes in RGB order)."""
    ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                         check=True, capture_output=True).stdout
    fields, at = [], 0
    while len(fields) < 4:                      # magic, width, height, maximum
        while ppm[at:at + 1].isspace():
            at += 1
        end = at
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[at:end])
        at = end
    return int(fields[1]), ppm[at + 1:]


def sprite_pixels(gfx, name, x, y):
    """(screen x, screen y, colour) of each opaque pixel of a picture at (x, y)."""
    width, height, rows = read_bmp(os.path.join(gfx, name + ".bmp"))
    return [(x + i, y + j, rows[j][i]) for j in range(height) for i in range(width) if rows[j][i] != MAGENTA]


def text_pixels(gfx, text, x, y):
    _, _, font = read_bmp(os.path.join(gfx, "font.bmp"))
    pixels = []
    for k, char in enumerate(text):
        cell = FONT_CHARS.index(char)
        cx, cy = (cell % CELLS_PER_ROW) * CELL_W, (cell // CELLS_PER_ROW) * CELL_H
        pixels += [(x + 7 * k + i, y + j, font[cy + j][cx + i])
                   for j in range(CELL_H) for i in range(CELL_W) if font[cy + j][cx + i] != MAGENTA]
    return pixels


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    gfx, ox, oy, kind = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    shifts = [0]
    if kind == "row" and len(sys.argv) == 7:
        expected = text_pixels(gfx, sys.argv[6], ROW_HOME_X, int(sys.argv[5]))
        right = ROW_HOME_X + 7 * len(sys.argv[6])
        shifts = [dx for dx in range(-95 * 5, 95 * 5 + 1, 5)
                  if PANEL_LEFT <= ROW_HOME_X + dx and right + dx <= PANEL_RIGHT]
    elif kind == "sprite" and len(sys.argv) == 8:
        expected = sprite_pixels(gfx, sys.argv[5], int(sys.argv[6]), int(sys.argv[7]))
    elif kind == "text" and len(sys.argv) == 8:
        expected = text_pixels(gfx, sys.argv[7], int(sys.argv[5]), int(sys.argv[6]))
    else:
        sys.exit(__doc__)
    if not shifts:
        sys.exit("the row is wider than the panel")
    width, screen = screenshot()
    best = max(matching_pixels(screen, width, ox + dx, oy, expected) for dx in shifts)
    share = best / len(expected) if expected else 0.0
    print(f"{kind} {' '.join(sys.argv[5:])}: {best} of {len(expected)} pixels match")
    return 0 if share >= MIN_SHARE else 1


def matching_pixels(screen, width, ox, oy, expected):
    matching = 0
    for x, y, colour in expected:
        at = 3 * ((oy + y) * width + ox + x)
        if 0 <= at < len(screen) - 2 and all(abs(screen[at + c] - colour[c]) <= TOLERANCE for c in range(3)):
            matching += 1
    return matching


if __name__ == "__main__":
    sys.exit(main())
