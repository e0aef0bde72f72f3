#include "tools/assetgen/Blocks.h"

#include "tools/assetgen/Canvas.h"
#include "tools/assetgen/Palette.h"

#include <algorithm>

namespace {

constexpr int BLOCK_WIDTH = 32;
constexpr int BLOCK_HEIGHT = 16;
constexpr int FACET = 3;  // width of the cut edges round the flat top

// A cut gem seen from above: a flat table in the middle, four sloping
// facets round it (lit from the upper left) and a dark rim.
Image gemBrick(const Ramp& ramp) {
    Image block(BLOCK_WIDTH, BLOCK_HEIGHT);
    for (int y = 0; y < BLOCK_HEIGHT; ++y) {
        for (int x = 0; x < BLOCK_WIDTH; ++x) {
            const int top = y - 1, bottom = BLOCK_HEIGHT - 2 - y, left = x - 1, right = BLOCK_WIDTH - 2 - x;
            const int nearest = std::min({top, bottom, left, right});
            double shade;
            if (nearest < 0)
                shade = 0.0;
            else if (nearest >= FACET)
                shade = 0.62 - 0.22 * (y - FACET) / (BLOCK_HEIGHT - 2 * FACET) + ((x + 2 * y) % 26 < 3 ? 0.25 : 0.0);
            else if (nearest == top)
                shade = 0.95;
            else if (nearest == left)
                shade = 0.78;
            else if (nearest == right)
                shade = 0.38;
            else
                shade = 0.22;
            block.at(x, y) = rampAt(ramp, shade, x, y);
        }
    }
    // A sparkle where the light catches the upper left corner.
    plot(block, 3, 2, ramp.back());
    plot(block, 2, 2, ramp[ramp.size() - 2]);
    plot(block, 3, 3, ramp[ramp.size() - 2]);
    return block;
}

// A symbol from ASCII art ('#' fill, '*' highlight) with a dark outline, centred on the block.
void centreSymbol(Image& block, const Rows& shape, ColorRef fill, ColorRef highlight) {
    Image symbol = keyedImage(BLOCK_WIDTH, BLOCK_HEIGHT);
    const int width = static_cast<int>(shape[0].size()), height = static_cast<int>(shape.size());
    stamp(symbol, (BLOCK_WIDTH - width) / 2, (BLOCK_HEIGHT - height) / 2, shape, {{'#', fill}, {'*', highlight}});
    outlineInk(symbol, palette::INK_OUTLINE);
    blit(block, symbol, 0, 0, true);
}

Image symbolBlock(const Ramp& ramp, const Rows& shape, ColorRef fill, ColorRef highlight) {
    Image block = gemBrick(ramp);
    centreSymbol(block, shape, fill, highlight);
    return block;
}

}  // namespace

Image drawBlock() { return gemBrick(palette::QUARTZ); }

// One more shot: a plus and a bolt.
Image drawBlockShot() {
    return symbolBlock(palette::GOLD,
                       {"..#....#####*..", "..#...#######*.", "#####.########*", "..#...#######*.", "..#....#####*.."},
                       palette::CYAN[4], palette::CYAN[6]);
}

// Better handling and speed: a double chevron.
Image drawBlockSpeed() {
    return symbolBlock(
        palette::WEED,
        {"**...**...", ".##...##..", "..##...##.", "...##...##", "..##...##.", ".##...##..", "##...##..."},
        palette::WEED[5], palette::WEED[6]);
}

// Fill up your energy: a heart.
Image drawBlockEnergy() {
    return symbolBlock(palette::CORAL,
                       {".##...##.", "#**#.####", "#*#######", ".#######.", "..#####..", "...###...", "....#...."},
                       palette::CORAL[5], palette::CORAL[6]);
}

// A faster shot interval: one bolt with speed lines behind it.
Image drawBlockShotSpeed() {
    return symbolBlock(palette::CYAN,
                       {"###..######*..", ".....######**.", "####.#######**", ".....######**.", "###..######*.."},
                       palette::GOLD[4], palette::GOLD[6]);
}

// All extras lost: a skull on black glass.
Image drawBlockNoExtras() {
    const Ramp obsidian = {palette::INK_OUTLINE, palette::ROCK[0],  palette::ROCK[1], palette::QUARTZ[0],
                           palette::CORAL[1],    palette::CORAL[2], palette::CORAL[4]};
    return symbolBlock(
        obsidian,
        {"..#####..", ".#*#####.", "#*#######", "#..###..#", "#..###..#", "####.####", ".#######.", "..#.#.#.."},
        palette::SAND[5], palette::SAND[6]);
}

// A landed block: rough cave stone with moss on top and chips of quartz.
Image drawBlockGround() {
    Image block(BLOCK_WIDTH, BLOCK_HEIGHT);
    for (int y = 0; y < BLOCK_HEIGHT; ++y) {
        for (int x = 0; x < BLOCK_WIDTH; ++x) {
            double shade = 0.30 + 0.35 * smoothNoise(x, y, 5, 7) + 0.12 * noise(x, y, 8) - 0.015 * y;
            if (y == 1 || x == 1) shade += 0.25;
            if (y == BLOCK_HEIGHT - 2 || x == BLOCK_WIDTH - 2) shade -= 0.2;
            block.at(x, y) = rampAt(palette::ROCK, shade, x, y);
            if (y <= 2 + static_cast<int>(2.5 * smoothNoise(x, 0, 4, 9)) && y > 0)
                block.at(x, y) = rampAt(palette::WEED, 0.35 + 0.2 * (2 - y) + 0.2 * noise(x, y, 10), x, y);
        }
    }
    fillRect(block, 0, BLOCK_HEIGHT - 1, BLOCK_WIDTH, 1, palette::ROCK[0]);
    fillRect(block, BLOCK_WIDTH - 1, 0, 1, BLOCK_HEIGHT, palette::ROCK[0]);
    fillRect(block, 0, 0, BLOCK_WIDTH, 1, palette::ROCK[1]);
    fillRect(block, 0, 0, 1, BLOCK_HEIGHT, palette::ROCK[1]);
    stamp(block, 7, 7, {".*.", "*#*", ".#."}, {{'*', palette::QUARTZ[4]}, {'#', palette::QUARTZ[2]}});
    stamp(block, 21, 9, {"*.", "##"}, {{'*', palette::CYAN[5]}, {'#', palette::CYAN[2]}});
    return block;
}
