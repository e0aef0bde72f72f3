#include "tools/assetgen/Title.h"

#include "tools/assetgen/Canvas.h"
#include "tools/assetgen/Lettering.h"
#include "tools/assetgen/Palette.h"
#include "tools/assetgen/Scenery.h"

#include <cmath>

namespace {

// Copper-style bar: dark at both edges, bright in the middle.
Image rasterBar(const Ramp& ramp) {
    Image bar(544, 12);
    for (int y = 0; y < 12; ++y) {
        const double profile = std::sin(M_PI * (y + 0.5) / 12.0);
        for (int x = 0; x < 544; ++x) bar.at(x, y) = rampAt(ramp, profile * profile, x, y);
    }
    return bar;
}

}  // namespace

// The logo hangs under the cave roof among quartz stalactites; the lower
// right stays dark and calm for the version line.
Image drawTitleTop() {
    Image top(640, 131);
    verticalRamp(top, 0, 0, 640, 131, palette::SEA, 0.38, 0.1);
    lightRays(top, 0, 131, 0.5);
    const int hanging[][3] = {{28, 70, 5}, {62, 44, 3}, {150, 58, 4}, {300, 40, 3}, {455, 64, 5}, {610, 52, 4}, {590, 84, 3}};
    for (const auto& h : hanging) crystal(top, h[0], h[1], 8, h[2], h[0] % 2 ? palette::CYAN : palette::QUARTZ);
    rockEdge(top, 14, 9, 61, 0.3, false);
    plankton(top, 20, 131, 40, 62);
    const Mask logo = letteringMask("quarzo", 9, 8, 1, 6);
    const EmbossStyle style = {palette::QUARTZ, palette::QUARTZ[6], palette::QUARTZ[0], palette::INK_OUTLINE,
                               palette::SEA[0], 3, 4};
    embossMask(top, (640 - logo.width) / 2, 12, logo, style);
    return top;
}

// The cave floor: sand, rocks, crystal clusters and sea weed.
Image drawTitleBottom() {
    Image bottom(640, 74);
    verticalRamp(bottom, 0, 0, 640, 74, palette::SEA, 0.14, 0.02);
    plankton(bottom, 0, 40, 30, 71);
    for (int i = 0; i < 16; ++i) {
        const int x = 12 + i * 40 + static_cast<int>(16 * noise(i, 0, 72));
        seaweed(bottom, x, 60, 22 + static_cast<int>(28 * noise(i, 1, 72)), static_cast<uint32_t>(i));
    }
    rockEdge(bottom, 52, 8, 73, 0.32, true);
    for (int i = 0; i < 12; ++i) {
        const int x = 30 + i * 52 + static_cast<int>(18 * noise(i, 2, 74));
        const int height = 14 + static_cast<int>(26 * noise(i, 3, 74));
        crystal(bottom, x, 62 - height, 66, 3 + i % 3, i % 3 == 1 ? palette::CYAN : palette::QUARTZ);
        crystal(bottom, x + 7, 68 - height / 2, 70, 2, palette::QUARTZ);
    }
    return bottom;
}

Image drawRaster() { return rasterBar(palette::ROCK); }
Image drawRasterRed() { return rasterBar(palette::CORAL); }
Image drawRasterYellow() { return rasterBar(palette::GOLD); }
Image drawRasterGreen() { return rasterBar(palette::WEED); }
