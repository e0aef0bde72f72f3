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
        const double profile = std::sin(PI * (y + 0.5) / 12.0);
        // The middle stops short of white so the pages' white text stays readable over a bar.
        for (int x = 0; x < 544; ++x) bar.at(x, y) = rampAt(ramp, 0.8 * profile * profile, x, y);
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
    const int hanging[][2] = {{26, 74}, {112, 34}, {218, 24}, {322, 40}, {436, 28}, {534, 36}, {614, 66}};
    for (const auto& [x, length] : hanging)
        crystalCluster(top, x, 12, length, x % 3 ? palette::QUARTZ : palette::CYAN, true);
    rockEdge(top, 14, 9, 61, 0.3, false);
    plankton(top, 20, 131, 40, 62);
    const Mask logo = letteringMask("quarzo", 9, 8, 1, 6);
    const EmbossStyle style = {
        palette::QUARTZ, palette::QUARTZ[6], palette::QUARTZ[0], palette::INK_OUTLINE, palette::SEA[0], 3, 4};
    embossMask(top, (640 - logo.width) / 2, 12, logo, style);
    return top;
}

// The cave floor: sand, rocks, crystal clusters and sea weed.
Image drawTitleBottom() {
    Image bottom(640, 74);
    verticalRamp(bottom, 0, 0, 640, 74, palette::SEA, 0.16, 0.02);
    plankton(bottom, 0, 40, 30, 71);
    for (int i = 0; i < 22; ++i) {
        const int x = 6 + i * 29 + static_cast<int>(12 * noise(i, 0, 72));
        seaweed(bottom, x, 62, 18 + static_cast<int>(34 * noise(i, 1, 72)), static_cast<uint32_t>(i));
    }
    rockEdge(bottom, 54, 7, 73, 0.3, true);
    for (int i = 0; i < 9; ++i) {
        const int x = 34 + i * 72 + static_cast<int>(20 * noise(i, 2, 74));
        const int height = 22 + static_cast<int>(30 * noise(i, 3, 74));
        crystalCluster(bottom, x, 66, height, i % 3 == 1 ? palette::CYAN : palette::QUARTZ, false);
    }
    return bottom;
}

Image drawRaster() { return rasterBar(palette::ROCK); }
Image drawRasterRed() { return rasterBar(palette::CORAL); }
Image drawRasterYellow() { return rasterBar(palette::GOLD); }
Image drawRasterGreen() { return rasterBar(palette::WEED); }
