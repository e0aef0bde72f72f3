#pragma once

// Windows bitmap files in memory: uncompressed 24- and 32-bit and 8-bit
// palettised images are read (bottom-up or top-down); 24-bit ones are written.

#include "graphics/SurfaceTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Pixels top row first, each an RGB colour value.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<ColorRef> pixels;

    Image() = default;
    Image(int w, int h, ColorRef fill = 0)
        : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}

    ColorRef at(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    ColorRef& at(int x, int y) {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

constexpr int redOf(ColorRef c) { return static_cast<int>(c & 0xFF); }
constexpr int greenOf(ColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int blueOf(ColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }

// Largest picture accepted when reading: the game's biggest is the 640 x 480 screen, so
// anything larger is damaged or not ours, and is refused before its pixels are allocated.
constexpr int MAX_BITMAP_WIDTH = 640;
constexpr int MAX_BITMAP_HEIGHT = 480;

// Where a bitmap file keeps its pixels: rows of stride bytes from
// pixelOffset on, bottom row first unless topDown.
struct BitmapLayout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bits = 0;  // 8, 24 or 32
    size_t pixelOffset = 0;
    size_t stride = 0;
    std::array<ColorRef, 256> palette{};  // 8-bit: what the file lacks is black
};

// False unless the header is one we read and every pixel lies in the data.
bool readBitmapLayout(const uint8_t* data, size_t size, BitmapLayout& out);
bool decodeBitmap(const uint8_t* data, size_t size, Image& out);
bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes);
bool readBitmap(const std::string& path, Image& out);

std::vector<uint8_t> encodeBitmap(const Image& image);
bool writeBitmap(const std::string& path, const Image& image);
