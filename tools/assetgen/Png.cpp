/*
 * Encodes an image as a PNG in memory and writes it out in one go. Pixels are flattened into rows,
 * compressed, and wrapped in chunks that each carry a length, a type and a checksum. Key-coloured
 * pixels are stored like the others, since the format used here has no transparency.
 */
#include "tools/assetgen/Png.h"

#include "tools/assetgen/Deflate.h"

#include <array>
#include <fstream>

namespace {

constexpr std::array<uint8_t, 8> SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int BYTES_PER_PIXEL = 3;
constexpr uint8_t NO_FILTER = 0;
constexpr uint8_t COLOR_TYPE_RGB = 2;
constexpr int MAX_DISTANCE = 32768;

// Returns the raw register; putChunk does the final inversion.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFF) {
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0 - (crc & 1) is all ones or all zeros, so the polynomial is applied only when the
        // lowest bit is set, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return crc;
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// type is four letters plus the closing zero, which is not written. The length counts just the
// data, but the checksum covers type and data, hence typeAt is taken after the length.
void putChunk(std::vector<uint8_t>& out, const char (&type)[5], const std::vector<uint8_t>& data) {
    putBigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBigEndian(out, crc32(out.data() + typeAt, out.size() - typeAt) ^ 0xFFFFFFFF);
}

}  // namespace

std::vector<uint8_t> encodePng(const Image& image) {
    std::vector<uint8_t> header;
    putBigEndian(header, static_cast<uint32_t>(image.width));
    putBigEndian(header, static_cast<uint32_t>(image.height));
    header.insert(header.end(), {8, COLOR_TYPE_RGB, 0, 0, 0});  // depth, colour, deflate, filters, no interlace

    std::vector<uint8_t> rows;
    for (int y = 0; y < image.height; ++y) {
        rows.push_back(NO_FILTER);
        for (int x = 0; x < image.width; ++x) {
            const ColorRef c = image.at(x, y);
            rows.insert(rows.end(), {static_cast<uint8_t>(redOf(c)), static_cast<uint8_t>(greenOf(c)),
                                     static_cast<uint8_t>(blueOf(c))});
        }
    }
    // One filter byte plus three bytes per pixel: 577 for a 192-pixel row.
    const int stride = 1 + image.width * BYTES_PER_PIXEL;

    std::vector<uint8_t> file(SIGNATURE.begin(), SIGNATURE.end());
    putChunk(file, "IHDR", header);
    std::vector<int> distances = {BYTES_PER_PIXEL};
    // Deflate cannot refer back further than 32768 bytes, so images wider than 10922 pixels get
    // only the pixel-back distance.
    if (stride <= MAX_DISTANCE) distances.push_back(stride);
    putChunk(file, "IDAT", zlibCompress(rows, distances));
    putChunk(file, "IEND", {});
    return file;
}

bool writePng(const std::string& path, const Image& image) {
    const std::vector<uint8_t> bytes = encodePng(image);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A path that could not be opened leaves the stream failed, so this returns false.
    return static_cast<bool>(out);
}
