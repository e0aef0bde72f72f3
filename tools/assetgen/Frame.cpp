#include "tools/assetgen/Frame.h"

#include "tools/assetgen/Canvas.h"
#include "tools/assetgen/Palette.h"
#include "tools/assetgen/Scenery.h"

namespace {

// The panel shows through the frame's opening: x 80..555, y 160..369 on screen.
constexpr int TRIM = 4;

// Stone with a light top-left rim and a dark bottom-right rim.
Image frameStone(int width, int height, uint32_t seed) {
    Image stone(width, height);
    rockFill(stone, 0, 0, width, height, seed, 0.46);
    return stone;
}

// Gold moulding: rows (or columns) from lit to shaded across its thickness.
void goldTrim(Image& image, int x, int y, int length, bool horizontal) {
    const ColorRef shades[TRIM] = {palette::GOLD[5], palette::GOLD[4], palette::GOLD[2], palette::GOLD[1]};
    for (int k = 0; k < TRIM; ++k) {
        if (horizontal)
            fillRect(image, x, y + k, length, 1, shades[k]);
        else
            fillRect(image, x + k, y, 1, length, shades[k]);
    }
    // Beads along the moulding every eight pixels.
    for (int i = 4; i < length - 2; i += 8) {
        const int bx = horizontal ? x + i : x + 1, by = horizontal ? y + 1 : y + i;
        stamp(image, bx, by, {"wl", "ld"}, {{'w', palette::GOLD[6]}, {'l', palette::GOLD[4]}, {'d', palette::GOLD[1]}});
    }
}

// A cut gem in a gold setting, centred on (cx, cy).
void gem(Image& image, int cx, int cy, const Ramp& ramp) {
    stamp(image, cx - 5, cy - 5,
          {"...ooooo...",
           "..oGGGGGo..",
           ".oGwllmmGo.",
           "oGwlllmmdGo",
           "oGllllmmdGo",
           "oGlllmmddGo",
           "oGmmmmmddGo",
           ".oGmmdddGo.",
           "..oGGGGGo..",
           "...ooooo..."},
          {{'o', palette::INK_OUTLINE}, {'G', palette::GOLD[3]}, {'w', ramp.back()}, {'l', ramp[4]},
           {'m', ramp[3]}, {'d', ramp[1]}});
}

}  // namespace

Image drawBorderTop() {
    Image border = frameStone(476, 29, 81);
    fillRect(border, 0, 0, 476, 1, palette::ROCK[5]);
    goldTrim(border, 0, 24, 476, true);
    fillRect(border, 0, 28, 476, 1, palette::INK_OUTLINE);
    gem(border, 60, 12, palette::CYAN);
    gem(border, 238, 12, palette::QUARTZ);
    gem(border, 416, 12, palette::CYAN);
    return border;
}

// The prompt line is written on this piece, at y 380 on screen: a dark slot holds it.
Image drawBorderBottom() {
    Image border = frameStone(476, 36, 82);
    fillRect(border, 0, 0, 476, 1, palette::INK_OUTLINE);
    goldTrim(border, 0, 1, 476, true);
    inset(border, 156, 8, 170, 20, palette::SEA[1], palette::ROCK[5], palette::ROCK[0]);
    fillRect(border, 0, 35, 476, 1, palette::ROCK[0]);
    gem(border, 60, 19, palette::QUARTZ);
    gem(border, 416, 19, palette::QUARTZ);
    return border;
}

Image drawBorderLeft() {
    Image border = frameStone(80, 275, 83);
    fillRect(border, 0, 0, 80, 1, palette::ROCK[5]);
    goldTrim(border, 74, 24, 219, false);
    fillRect(border, 78, 24, 2, 219, palette::INK_OUTLINE);
    for (int y : {60, 137, 214}) gem(border, 38, y, y == 137 ? palette::QUARTZ : palette::CYAN);
    return border;
}

Image drawBorderRight() {
    Image border = frameStone(84, 275, 84);
    fillRect(border, 0, 0, 84, 1, palette::ROCK[5]);
    fillRect(border, 0, 24, 2, 219, palette::INK_OUTLINE);
    goldTrim(border, 2, 24, 219, false);
    for (int y : {60, 137, 214}) gem(border, 44, y, y == 137 ? palette::QUARTZ : palette::CYAN);
    return border;
}
