#include "tools/assetgen/Sprites.h"

#include "tools/assetgen/Canvas.h"
#include "tools/assetgen/Palette.h"

#include <cmath>

namespace {

constexpr int STONE_FRAMES = 20;
constexpr int STONE_SIZE = 8;

// A jagged six-sided chip with one quartz face; the face and the corners
// show the turn. Radii stay under 3.5 so every frame keeps a keyed edge.
const double STONE_RADII[6] = {3.4, 2.3, 3.2, 2.6, 3.4, 2.1};

Image bubble(ColorRef ring, ColorRef shine) {
    Image image = keyedImage(6, 6);
    stamp(image, 0, 0, {".oooo.", "os...o", "o....o", "o....o", "o...do", ".oooo."},
          {{'o', ring}, {'s', shine}, {'d', mix(ring, shine, 128)}});
    return image;
}

bool insideStone(double px, double py, double angle) {
    const double theta = std::atan2(py, px) - angle;
    const double sector = std::fmod(theta / (2 * PI) * 6 + 12, 6.0);
    const int a = static_cast<int>(sector), b = (a + 1) % 6;
    const double f = sector - a;
    const double radius = STONE_RADII[a] * (1 - f) + STONE_RADII[b] * f;
    return std::hypot(px, py) <= radius;
}

// Sector of the pebble a point lies in, counted from the quartz face.
int stoneSector(double px, double py, double angle) {
    const double theta = std::atan2(py, px) - angle;
    return static_cast<int>(std::fmod(theta / (2 * PI) * 6 + 12, 6.0));
}

void drawStoneFrame(Image& sheet, int frame) {
    const double angle = 2 * PI * frame / STONE_FRAMES;
    const int left = frame * STONE_SIZE;
    for (int y = 0; y < STONE_SIZE; ++y) {
        for (int x = 0; x < STONE_SIZE; ++x) {
            const double px = x + 0.5 - 4.0, py = y + 0.5 - 4.0;
            if (!insideStone(px, py, angle)) continue;
            // Lit from the upper left as a rounded pebble.
            const double lit = 0.5 - 0.16 * px - 0.16 * py;
            const bool quartz = stoneSector(px, py, angle) == 0;
            sheet.at(left + x, y) = rampAt(quartz ? palette::QUARTZ : palette::ROCK, lit + (quartz ? 0.15 : 0.0), x, y);
        }
    }
}

}  // namespace

// A small yellow submarine, nose to the right: dome forward, fins and
// propeller behind, the gun pod under the nose where the shots leave.
Image drawPlayerRight() {
    Image ship = keyedImage(48, 32);
    // Tail fins behind the hull.
    stamp(ship, 5, 4, {"#*.....", "##*....", "###*...", "####*..", "#####*.", "######*", "#######"},
          {{'#', palette::CORAL[2]}, {'*', palette::CORAL[4]}});
    stamp(ship, 5, 25, {"#######", "#####..", "###...."}, {{'#', palette::CORAL[1]}});
    shadedEllipse(ship, 28.0, 10.5, 8.5, 6.0, palette::CYAN);   // glass dome
    shadedEllipse(ship, 25.0, 19.0, 21.0, 8.5, palette::GOLD);  // hull
    for (int x = 6; x < 46; ++x)                                // red band along the hull
        for (int y = 21; y <= 22; ++y)
            if (!isKey(ship.at(x, y))) ship.at(x, y) = rampAt(palette::CORAL, y == 21 ? 0.7 : 0.45, x, y);
    for (int porthole : {14, 21}) {
        stamp(ship, porthole, 15, {".o.", "oco", ".o."}, {{'o', palette::GOLD[0]}, {'c', palette::CYAN[4]}});
    }
    stamp(ship, 24, 6, {".ww", "w..", "w.."}, {{'w', palette::CYAN[6]}});  // dome glint
    // Gun pod under the nose.
    fillRect(ship, 30, 24, 14, 1, palette::ROCK[5]);
    fillRect(ship, 30, 25, 14, 1, palette::ROCK[3]);
    fillRect(ship, 30, 26, 14, 1, palette::ROCK[1]);
    fillRect(ship, 44, 24, 2, 3, palette::ROCK[2]);
    // Headlight and propeller.
    stamp(ship, 43, 17, {"y*", "yy"}, {{'y', palette::GOLD[5]}, {'*', palette::GOLD[6]}});
    stamp(ship, 1, 12, {".#.", "#*.", "#*.", ".##", ".##", "#*.", "#*.", ".#."},
          {{'#', palette::ROCK[3]}, {'*', palette::ROCK[5]}});
    fillRect(ship, 3, 15, 2, 3, palette::ROCK[2]);
    outlineInk(ship, palette::INK_OUTLINE);
    return ship;
}

Image drawPlayerLeft() { return mirrored(drawPlayerRight()); }

// An energy bolt flying right: white core, cyan glow, a dotted trail.
Image drawShotRight() {
    Image shot = keyedImage(12, 8);
    stamp(shot, 0, 0,
          {"............", "......ggg...", "..t.ggbbbg..", "t.tgbbwwwbg.", ".t.gbwwwwwbg", "..t.ggbbbg..",
           "......ggg...", "............"},
          {{'t', palette::CYAN[3]}, {'g', palette::CYAN[2]}, {'b', palette::CYAN[4]}, {'w', palette::CYAN[6]}});
    return shot;
}

Image drawShotLeft() { return mirrored(drawShotRight()); }

Image drawBubbleWhite() { return bubble(palette::CYAN[5], palette::TEXT_WHITE); }
Image drawBubbleBlue() { return bubble(palette::CYAN[3], palette::CYAN[6]); }

Image drawDust() {
    Image dust(2, 2);
    dust.at(0, 0) = palette::SAND[5];
    dust.at(1, 0) = palette::SAND[4];
    dust.at(0, 1) = palette::SAND[3];
    dust.at(1, 1) = palette::SAND[2];
    return dust;
}

// Twenty frames of one stone turning once round.
Image drawStones() {
    Image sheet = keyedImage(STONE_FRAMES * STONE_SIZE, STONE_SIZE);
    for (int frame = 0; frame < STONE_FRAMES; ++frame) drawStoneFrame(sheet, frame);
    return sheet;
}
