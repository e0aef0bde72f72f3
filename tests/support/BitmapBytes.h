/*
 * Lays out an uncompressed bitmap file in memory from colours given top row first, either as blue,
 * green, red bytes or as palette indices. The fields are the input: set them, then call build,
 * which derives the row length, the pixel offset and the file size from them. The bytes come back
 * by value, so a test can overwrite or cut them freely.
 */
#pragma once

#include "graphics/soft/Bitmap.h"

#include <cstdint>
#include <cstring>
#include <vector>

// A bitmap file built field by field, so that tests can damage any field.
struct BitmapBytes {
    int width = 3, height = 2, bits = 24, paletteCount = 0;
    bool topDown = false;

    std::vector<uint8_t> build(const std::vector<ColorRef>& topRowFirst) const {
        // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31)
        // / 32 = 3 words, so 12 bytes, the last 3 of them padding.
        const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
        const size_t palette = bits == 8 ? 256 * 4 : 0;
        const size_t offset = 54 + palette;
        std::vector<uint8_t> out(offset + stride * height, 0);
        auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); };
        out[0] = 'B';
        out[1] = 'M';
        put32(2, static_cast<uint32_t>(out.size()));
        put32(10, static_cast<uint32_t>(offset));
        put32(14, 40);
        put32(18, static_cast<uint32_t>(width));
        put32(22, static_cast<uint32_t>(topDown ? -height : height));
        out[26] = 1;
        out[28] = static_cast<uint8_t>(bits);
        put32(46, static_cast<uint32_t>(paletteCount));
        for (int y = 0; y < height; ++y) {
            // Bottom-up files store the lowest row first: with a height of 2, row 0 goes to file
            // row 1.
            const int fileRow = topDown ? y : height - 1 - y;
            for (int x = 0; x < width; ++x) {
                const ColorRef c = topRowFirst[static_cast<size_t>(y * width + x)];
                uint8_t* p = &out[offset + stride * fileRow + static_cast<size_t>(x) * (bits / 8)];
                // Each pixel gets a palette entry of its own, so an 8-bit picture may have at most
                // 256 pixels.
                if (bits == 8) {
                    // palette entry i holds the colour of pixel i
                    const int index = y * width + x;
                    p[0] = static_cast<uint8_t>(index);
                    uint8_t* e = &out[54 + static_cast<size_t>(index) * 4];
                    e[0] = static_cast<uint8_t>(blueOf(c));
                    e[1] = static_cast<uint8_t>(greenOf(c));
                    e[2] = static_cast<uint8_t>(redOf(c));
                } else {
                    p[0] = static_cast<uint8_t>(blueOf(c));
                    p[1] = static_cast<uint8_t>(greenOf(c));
                    p[2] = static_cast<uint8_t>(redOf(c));
                }
            }
        }
        return out;
    }
};
