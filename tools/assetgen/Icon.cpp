/*
 * Composes a small icon from the game's finished pictures, enlarges it by a whole factor and
 * writes one PNG per size. The small icon is composed afresh for each size.
 */
#include "tools/assetgen/Icon.h"

#include "tools/assetgen/Canvas.h"
#include "tools/assetgen/Palette.h"
#include "tools/assetgen/Png.h"

namespace {

constexpr int SHIP_X = 8;
constexpr int SHIP_Y = 14;
constexpr int FLOOR_Y = 48;
constexpr int BLOCK_WIDTH = 32;

// Needs "block_ground" and "player_right" in the list; pictureNamed throws when one is absent. The
// water stops at FLOOR_Y, and the two blocks at x = 0 and 32 fill in below it.
Image drawBaseIcon(const std::vector<Picture>& pictures) {
    Image icon(ICON_BASE_SIZE, ICON_BASE_SIZE);
    verticalRamp(icon, 0, 0, ICON_BASE_SIZE, FLOOR_Y, palette::SEA, 0.7, 0.1);
    for (int x = 0; x < ICON_BASE_SIZE; x += BLOCK_WIDTH)
        blit(icon, pictureNamed(pictures, "block_ground"), x, FLOOR_Y, false);
    blit(icon, pictureNamed(pictures, "player_right"), SHIP_X, SHIP_Y, true);
    return icon;
}

// Integer division repeats each source pixel as a square: with factor 3, columns 0 to 2 all read
// source column 0.
Image scaledUp(const Image& image, int factor) {
    Image scaled(image.width * factor, image.height * factor);
    for (int y = 0; y < scaled.height; ++y)
        for (int x = 0; x < scaled.width; ++x) scaled.at(x, y) = image.at(x / factor, y / factor);
    return scaled;
}

}  // namespace

// The factor is 3 for 192 and 8 for 512. A remainder would be dropped, so 200 would also give 192
// pixels.
Image drawAppIcon(const std::vector<Picture>& pictures, int size) {
    return scaledUp(drawBaseIcon(pictures), size / ICON_BASE_SIZE);
}

bool writeAppIcons(const std::string& directory, const std::vector<Picture>& pictures, std::string& error) {
    if (!makeDirectory(directory, error)) return false;
    for (int size : ICON_SIZES) {
        const std::string path = directory + "/icon-" + std::to_string(size) + ".png";
        if (!writePng(path, drawAppIcon(pictures, size))) {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}
