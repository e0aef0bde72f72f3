#pragma once

// The web page's app icon, from the game's own pictures: the ship over a
// landed row of blocks in the cave water, drawn at 64 x 64 and scaled up by
// whole pixels, so it stays crisp pixel art at every size installers ask for.

#include "tools/assetgen/Pictures.h"

constexpr int ICON_BASE_SIZE = 64;
constexpr int ICON_SIZES[] = {192, 512};

// size: a multiple of ICON_BASE_SIZE.
Image drawAppIcon(const std::vector<Picture>& pictures, int size);

// Writes DIR/icon-SIZE.png for each of ICON_SIZES, creating DIR; false with a message on failure.
bool writeAppIcons(const std::string& directory, const std::vector<Picture>& pictures, std::string& error);
