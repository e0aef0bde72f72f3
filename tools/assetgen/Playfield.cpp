#include "tools/assetgen/Playfield.h"

#include "tools/assetgen/Canvas.h"
#include "tools/assetgen/Palette.h"
#include "tools/assetgen/Scenery.h"

#include <cmath>

namespace {

// Crystals far back in the murk: only a shade lighter than the water.
const Ramp DISTANT = {palette::SEA[1], palette::SEA[2], palette::SEA[3], rgb(40, 50, 120), rgb(70, 70, 150)};

// Rock walls down both sides, ragged, darker than the playfield's middle.
void sideWalls(Image& bg) {
    for (int y = 0; y < bg.height; ++y) {
        const int left = 10 + static_cast<int>(14 * smoothNoise(0, y, 28, 41) + 4 * smoothNoise(0, y, 7, 42));
        const int right =
            bg.width - 10 - static_cast<int>(14 * smoothNoise(0, y, 28, 43) + 4 * smoothNoise(0, y, 7, 44));
        rockFill(bg, 0, y, left, 1, 45, 0.18);
        rockFill(bg, right, y, bg.width - right, 1, 46, 0.12);
        plot(bg, left, y, palette::ROCK[2]);
        plot(bg, right - 1, y, palette::ROCK[0]);
    }
}

}  // namespace

// Calm and dark so blocks, shots and the ship stand out.
Image drawBackground() {
    Image bg(640, 480);
    verticalRamp(bg, 0, 0, 640, 480, palette::SEA, 0.52, 0.06);
    lightRays(bg, 0, 360, 0.45);
    for (int i = 0; i < 9; ++i) {
        const int x = 40 + i * 67 + static_cast<int>(20 * noise(i, 0, 51));
        const int height = 50 + static_cast<int>(90 * noise(i, 1, 51));
        crystal(bg, x, 430 - height, 440, 5 + i % 3 * 2, DISTANT);
    }
    for (int i = 0; i < 6; ++i)
        crystalCluster(bg, 70 + i * 100 + static_cast<int>(30 * noise(i, 3, 51)), 18,
                       30 + static_cast<int>(40 * noise(i, 4, 51)), DISTANT, true);
    plankton(bg, 24, 400, 160, 52);
    sideWalls(bg);
    rockEdge(bg, 416, 8, 53, 0.22, true);
    for (int i = 0; i < 7; ++i) {
        const int x = 60 + i * 86 + static_cast<int>(30 * noise(i, 2, 54));
        crystalCluster(bg, x, 428, 16 + i % 3 * 5, i % 2 ? palette::QUARTZ : palette::CYAN, false);
    }
    return bg;
}
