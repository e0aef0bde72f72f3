/*
 * Turns Windows bitmap files into Image pixels and back. Reading runs from readFileBytes through
 * readBitmapLayout, which checks the header against the data size, to decodeBitmap, which relies
 * on those checks and tests nothing further per pixel. Writing runs through encodeBitmap, which
 * builds the whole file in memory before writeBitmap opens one. No state is kept between calls,
 * and readBitmapLayout and decodeBitmap set their output only on success.
 */
#include "graphics/soft/Bitmap.h"

#include <array>
#include <cstdio>

namespace {

constexpr size_t FILE_HEADER_SIZE = 14;
constexpr size_t INFO_HEADER_SIZE = 40;

// Builds the value from little-endian bytes, so neither the alignment of p nor the host's byte
// order matters. Each byte is widened before its shift, as p[3] << 24 on a plain int could reach
// the sign bit.
uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Files up to this size are read in one call: under Wine every call into
// the system and every regrowth of the buffer costs. Larger ones (never a
// picture of ours) in pieces, as far as memory goes.
constexpr long ONE_READ_LIMIT = 8L << 20;

}  // namespace

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    std::rewind(file);
    if (size > 0 && size <= ONE_READ_LIMIT) {
        bytes.resize(static_cast<size_t>(size));
        // The second resize trims the buffer to what was really read. The loop below picks up
        // whatever is left, and does all the reading when the size is unknown or above the limit.
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    }
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool readBitmapLayout(const uint8_t* data, size_t size, BitmapLayout& out) {
    // The size test comes first, so empty data, whose pointer may be null, is refused before a
    // byte is read. It also keeps size - FILE_HEADER_SIZE below from wrapping round.
    if (size < FILE_HEADER_SIZE + INFO_HEADER_SIZE || data[0] != 'B' || data[1] != 'M') return false;
    const uint32_t pixelOffset = readU32(data + 10);
    const uint8_t* info = data + FILE_HEADER_SIZE;
    const uint32_t infoSize = readU32(info);
    const int32_t width = static_cast<int32_t>(readU32(info + 4));
    const int32_t rawHeight = static_cast<int32_t>(readU32(info + 8));
    const uint16_t planes = readU16(info + 12);
    const uint16_t bits = readU16(info + 14);
    const uint32_t compression = readU32(info + 16);
    uint32_t paletteCount = readU32(info + 32);

    if (infoSize < INFO_HEADER_SIZE || infoSize > size - FILE_HEADER_SIZE) return false;
    if (planes != 1 || compression != 0) return false;
    if (bits != 8 && bits != 24 && bits != 32) return false;
    // This value has no positive counterpart in 32 bits, so the negation below would overflow.
    if (rawHeight == INT32_MIN) return false;
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (width < 1 || height < 1 || width > MAX_BITMAP_WIDTH || height > MAX_BITMAP_HEIGHT) return false;

    BitmapLayout layout;
    if (bits == 8) {
        // Zero stands for a full table. The cap at 256 keeps the loop inside layout.palette.
        if (paletteCount == 0 || paletteCount > 256) paletteCount = 256;
        const size_t paletteStart = FILE_HEADER_SIZE + infoSize;
        if (paletteStart + paletteCount * 4 > size) return false;
        for (uint32_t i = 0; i < paletteCount; ++i) {
            const uint8_t* e = data + paletteStart + i * 4;
            layout.palette[i] = rgb(e[2], e[1], e[0]);
        }
    }

    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits make 72 bits, (72 + 31) / 32 = 3
    // words, so 12 bytes. The limits checked above keep the product below small, at most 2560 *
    // 480 bytes.
    const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    const size_t pixelBytes = stride * static_cast<size_t>(height);
    // pixelOffset > size has to be tested before size - pixelOffset, which is unsigned and would
    // wrap to a huge number.
    if (pixelOffset < FILE_HEADER_SIZE + INFO_HEADER_SIZE || pixelOffset > size || pixelBytes > size - pixelOffset)
        return false;

    layout.width = width;
    layout.height = height;
    layout.topDown = topDown;
    layout.bits = bits;
    layout.pixelOffset = pixelOffset;
    layout.stride = stride;
    out = layout;
    return true;
}

bool decodeBitmap(const uint8_t* data, size_t size, Image& out) {
    BitmapLayout layout;
    if (!readBitmapLayout(data, size, layout)) return false;
    Image image(layout.width, layout.height);
    const size_t bytesPerPixel = static_cast<size_t>(layout.bits / 8);
    for (int row = 0; row < layout.height; ++row) {
        // In a bottom-up file of 480 rows, row 0 lands at y 479 and row 479 at y 0.
        const int y = layout.topDown ? row : layout.height - 1 - row;
        const uint8_t* line = data + layout.pixelOffset + layout.stride * static_cast<size_t>(row);
        for (int x = 0; x < layout.width; ++x) {
            const uint8_t* p = line + static_cast<size_t>(x) * bytesPerPixel;
            // A byte index always fits the 256-entry palette. Direct colours are stored blue
            // first, and the fourth byte of a 32-bit pixel is ignored.
            image.at(x, y) = layout.bits == 8 ? layout.palette[*p] : rgb(p[2], p[1], p[0]);
        }
    }
    out = std::move(image);
    return true;
}

bool readBitmap(const std::string& path, Image& out) {
    std::vector<uint8_t> bytes;
    return readFileBytes(path, bytes) && decodeBitmap(bytes.data(), bytes.size(), out);
}

std::vector<uint8_t> encodeBitmap(const Image& image) {
    // For 5 pixels, 15 bytes round up to (15 + 3) / 4 * 4 = 16, so each row ends in one byte of
    // padding.
    const size_t stride = (static_cast<size_t>(image.width) * 3 + 3) / 4 * 4;
    const size_t pixelBytes = stride * static_cast<size_t>(image.height);
    const size_t offset = FILE_HEADER_SIZE + INFO_HEADER_SIZE;
    std::vector<uint8_t> out;
    out.reserve(offset + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    putU32(out, static_cast<uint32_t>(offset + pixelBytes));
    putU32(out, 0);
    putU32(out, static_cast<uint32_t>(offset));
    putU32(out, INFO_HEADER_SIZE);
    putU32(out, static_cast<uint32_t>(image.width));
    // A positive height marks the rows as bottom-up, which is why the loop below starts with the
    // last one.
    putU32(out, static_cast<uint32_t>(image.height));
    putU16(out, 1);
    putU16(out, 24);
    putU32(out, 0);
    putU32(out, static_cast<uint32_t>(pixelBytes));
    putU32(out, 2835);  // 72 dpi
    putU32(out, 2835);
    putU32(out, 0);
    putU32(out, 0);
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const ColorRef c = image.at(x, y);
            out.push_back(static_cast<uint8_t>(blueOf(c)));
            out.push_back(static_cast<uint8_t>(greenOf(c)));
            out.push_back(static_cast<uint8_t>(redOf(c)));
        }
        for (size_t pad = static_cast<size_t>(image.width) * 3; pad < stride; ++pad) out.push_back(0);
    }
    return out;
}

bool writeBitmap(const std::string& path, const Image& image) {
    const std::vector<uint8_t> bytes = encodeBitmap(image);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first in the test so that the file is closed even after a short write. Its
    // result counts too, as buffered bytes may fail only when they are flushed.
    return std::fclose(file) == 0 && ok;
}
