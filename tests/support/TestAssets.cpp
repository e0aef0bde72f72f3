/*
 * Writes a full set of plain pictures for tests and makes the folders to hold them. One table
 * gives names, sizes and keying; writeTestAssets walks it in order, paints each picture in memory
 * and saves it under gfx. A picture's place in the table decides its colour, so reordering the
 * table changes the colours.
 */
#include "tests/support/TestAssets.h"

#include "graphics/soft/Bitmap.h"

#include <filesystem>
#include <random>

namespace fs = std::filesystem;

const std::vector<TestAsset>& testAssetList() {
    static const std::vector<TestAsset> list = {
        {"player_left", 48, 32, true},     {"player_right", 48, 32, true},    {"shot_left", 12, 8, true},
        {"shot_right", 12, 8, true},       {"block", 32, 16, false},          {"block_shot", 32, 16, false},
        {"block_speed", 32, 16, false},    {"block_energy", 32, 16, false},   {"block_shotspeed", 32, 16, false},
        {"block_noextras", 32, 16, false}, {"block_ground", 32, 16, false},   {"bg", 640, 480, false},
        {"hud", 640, 20, false},           {"energy", 100, 12, false},        {"lightline", 64, 4, false},
        {"hud_down", 640, 48, false},      {"ledlight", 11, 11, false},       {"gameover", 270, 80, true},
        {"bubble_white", 6, 6, true},      {"bubble_blue", 6, 6, true},       {"dust", 2, 2, false},
        {"raster", 544, 12, false},        {"raster_red", 544, 12, false},    {"raster_yellow", 544, 12, false},
        {"raster_green", 544, 12, false},  {"border_left", 80, 275, true},    {"border_right", 84, 275, true},
        {"border_top", 476, 29, false},    {"border_bottom", 476, 36, false}, {"title_top", 640, 131, false},
        {"title_bottom", 640, 74, false},  {"anim_stones", 160, 8, true},     {"font", 140, 33, true},
    };
    return list;
}

namespace {

// Each picture gets its own colour (never magenta), framed by magenta where keyed.
Image plainPicture(const TestAsset& asset, int index) {
    // Channels must stay within 0 to 255. The last of 33 pictures, index 32, gets 232, 40, 186;
    // red would pass 255 from index 36 on.
    const ColorRef colour = rgb(40 + index * 6, 200 - index * 5, 90 + index * 3);
    Image image(asset.width, asset.height, colour);
    if (asset.keyed)
        for (int y = 0; y < asset.height; ++y)
            for (int x = 0; x < asset.width; ++x)
                if (x == 0 || y == 0 || x == asset.width - 1 || y == asset.height - 1) image.at(x, y) = COLOR_KEY;
    return image;
}

}  // namespace

bool writeTestAssets(const std::string& dir) {
    // A failure here isn't reported by itself: without the folder the first writeBitmap fails and
    // the function returns false.
    std::error_code ignored;
    fs::create_directories(fs::path(dir) / "gfx", ignored);
    int index = 0;
    for (const TestAsset& asset : testAssetList())
        if (!writeBitmap((fs::path(dir) / "gfx" / (std::string(asset.name) + ".bmp")).string(),
                         plainPicture(asset, index++)))
            return false;
    return true;
}

std::string makeTempDir(const std::string& prefix) {
    std::random_device seed;
    for (;;) {
        const fs::path dir = fs::temp_directory_path() / (prefix + "-" + std::to_string(seed()));
        // An existing folder gives false and a new number is drawn, so two runs never share one.
        // Other failures throw, which ends the loop.
        if (fs::create_directory(dir)) return dir.string();
    }
}
