#pragma once

// PNG files for the web page's icons: 8-bit RGB, no filter, compressed with
// the repeat matches of zlibCompress (a pixel back, a row back).

#include "graphics/soft/Bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> encodePng(const Image& image);
bool writePng(const std::string& path, const Image& image);
