#include "tools/assetgen/Frame.h"

#include "graphics/SurfaceTable.h"
#include "tools/assetgen/Canvas.h"
#include "tools/assetgen/Palette.h"

namespace {

// The frame is drawn once in screen coordinates and cut into its four
// pieces, so bricks, trim and shadows run on seamlessly across the joints.
// The side pieces reach into the opening, where they are transparent: the
// pages write from x = 70, clear of the frame.
constexpr int FRAME_TOP = 131;
constexpr int FRAME_BOTTOM = 406;  // first row below the frame
constexpr int OPENING_LEFT = 64, OPENING_RIGHT = 576, OPENING_TOP = 160, OPENING_BOTTOM = 370;
constexpr int LEFT_PIECE_WIDTH = 80, RIGHT_PIECE_X = 556;  // where the game draws the side pieces
constexpr int TRIM = 4;
constexpr int BRICK_WIDTH = 32, BRICK_HEIGHT = 12;

// Dressed cave stone laid in courses, each brick a little different.
void masonry(Image& screen) {
    for (int y = FRAME_TOP; y < FRAME_BOTTOM; ++y) {
        const int course = (y - FRAME_TOP) / BRICK_HEIGHT, ly = (y - FRAME_TOP) % BRICK_HEIGHT;
        const int shift = course % 2 ? BRICK_WIDTH / 2 : 0;
        for (int x = 0; x < screen.width; ++x) {
            const int brick = (x + shift) / BRICK_WIDTH, lx = (x + shift) % BRICK_WIDTH;
            double shade = 0.34 + 0.14 * noise(brick, course, 91) + 0.16 * (smoothNoise(x, y, 4, 92) - 0.5) +
                           0.08 * (noise(x, y, 93) - 0.5);
            if (lx == 0 || ly == 0) shade += 0.22;
            if (lx == BRICK_WIDTH - 2 || ly == BRICK_HEIGHT - 2) shade -= 0.1;
            screen.at(x, y) = (lx == BRICK_WIDTH - 1 || ly == BRICK_HEIGHT - 1) ? palette::ROCK[0]
                                                                                : rampAt(palette::ROCK, shade, x, y);
        }
    }
}

// Gold moulding: lit to shaded across its thickness, with beads along it.
void goldTrim(Image& image, int x, int y, int length, bool horizontal) {
    const ColorRef shades[TRIM] = {palette::GOLD[5], palette::GOLD[4], palette::GOLD[2], palette::GOLD[1]};
    for (int k = 0; k < TRIM; ++k) {
        if (horizontal)
            fillRect(image, x, y + k, length, 1, shades[k]);
        else
            fillRect(image, x + k, y, 1, length, shades[k]);
    }
    for (int i = 6; i < length - 4; i += 8) {
        const int bx = horizontal ? x + i : x + 1, by = horizontal ? y + 1 : y + i;
        stamp(image, bx, by, {"wl", "ld"}, {{'w', palette::GOLD[6]}, {'l', palette::GOLD[4]}, {'d', palette::GOLD[1]}});
    }
}

// A cut gem in a gold setting, centred on (cx, cy).
void gem(Image& image, int cx, int cy, const Ramp& ramp) {
    stamp(image, cx - 5, cy - 5,
          {"...ooooo...", "..oGGGGGo..", ".oGwllmmGo.", "oGwlllmmdGo", "oGllllmmdGo", "oGlllmmddGo", "oGmmmmmddGo",
           ".oGmmdddGo.", "..oGGGGGo..", "...ooooo..."},
          {{'o', palette::INK_OUTLINE},
           {'G', palette::GOLD[3]},
           {'w', ramp.back()},
           {'l', ramp[4]},
           {'m', ramp[3]},
           {'d', ramp[1]}});
}

Image frameScreen() {
    Image screen(640, 480, palette::PANEL_BLUE);
    masonry(screen);
    fillRect(screen, 0, FRAME_TOP, 640, 1, palette::ROCK[5]);
    fillRect(screen, 0, FRAME_BOTTOM - 1, 640, 1, palette::ROCK[0]);
    // The moulding round the opening, then its shadow on the opening's edge.
    const int left = OPENING_LEFT - 2 - TRIM, right = OPENING_RIGHT + 2;
    const int top = OPENING_TOP - 1 - TRIM, bottom = OPENING_BOTTOM + 1;
    goldTrim(screen, left, top, right + TRIM - left, true);
    goldTrim(screen, left, bottom, right + TRIM - left, true);
    goldTrim(screen, left, top, bottom + TRIM - top, false);
    goldTrim(screen, right, top, bottom + TRIM - top, false);
    fillRect(screen, OPENING_LEFT - 2, OPENING_TOP - 1, OPENING_RIGHT - OPENING_LEFT + 4, 1, palette::INK_OUTLINE);
    fillRect(screen, OPENING_LEFT - 2, OPENING_BOTTOM, OPENING_RIGHT - OPENING_LEFT + 4, 1, palette::INK_OUTLINE);
    fillRect(screen, OPENING_LEFT - 2, OPENING_TOP - 1, 2, OPENING_BOTTOM - OPENING_TOP + 2, palette::INK_OUTLINE);
    fillRect(screen, OPENING_RIGHT, OPENING_TOP - 1, 2, OPENING_BOTTOM - OPENING_TOP + 2, palette::INK_OUTLINE);
    // The slot the prompt line is written in, at (245..400, 380).
    inset(screen, 236, 378, 172, 20, palette::SEA[1], palette::ROCK[5], palette::ROCK[0]);
    for (int x : {140, 318, 496}) gem(screen, x, 143, x == 318 ? palette::QUARTZ : palette::CYAN);
    for (int x : {140, 496}) gem(screen, x, 388, palette::QUARTZ);
    for (int y : {191, 268, 345}) {
        gem(screen, 38, y, y == 268 ? palette::QUARTZ : palette::CYAN);
        gem(screen, 600, y, y == 268 ? palette::QUARTZ : palette::CYAN);
    }
    fillRect(screen, OPENING_LEFT, OPENING_TOP, OPENING_RIGHT - OPENING_LEFT, OPENING_BOTTOM - OPENING_TOP, COLOR_KEY);
    return screen;
}

}  // namespace

Image drawBorderLeft() { return cut(frameScreen(), 0, FRAME_TOP, LEFT_PIECE_WIDTH, FRAME_BOTTOM - FRAME_TOP); }
Image drawBorderRight() {
    return cut(frameScreen(), RIGHT_PIECE_X, FRAME_TOP, 640 - RIGHT_PIECE_X, FRAME_BOTTOM - FRAME_TOP);
}
Image drawBorderTop() {
    return cut(frameScreen(), LEFT_PIECE_WIDTH, FRAME_TOP, RIGHT_PIECE_X - LEFT_PIECE_WIDTH, OPENING_TOP - FRAME_TOP);
}
Image drawBorderBottom() {
    return cut(frameScreen(), LEFT_PIECE_WIDTH, OPENING_BOTTOM, RIGHT_PIECE_X - LEFT_PIECE_WIDTH,
               FRAME_BOTTOM - OPENING_BOTTOM);
}
