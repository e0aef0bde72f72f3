/*
 * Compresses bytes by replacing repeats with length and distance pairs and writing the rest as
 * literals. zlibCompress walks the data once, asks matchLength about each candidate distance and
 * takes the longest match. writeMatch and writeSymbol turn that choice into codes, which BitWriter
 * packs into bytes. The header and the checksum of the uncompressed data are put round the packed
 * bits at the end.
 */
#include "tools/assetgen/Deflate.h"

#include <algorithm>
#include <array>

namespace {

constexpr int MIN_MATCH = 3;
constexpr int MAX_MATCH = 258;
constexpr int END_OF_BLOCK = 256;
constexpr uint32_t ADLER_MODULUS = 65521;

// A length is sent as a slot plus an offset from its base: 20 falls in slot 12 with base 19, so
// symbol 269 is followed by the value 1 in two extra bits.
constexpr std::array<int, 29> LENGTH_BASE = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> LENGTH_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> DISTANCE_BASE = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> DISTANCE_EXTRA = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

class BitWriter {
public:
    // Extra bits and header fields go least significant bit first.
    void bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bit((value >> i) & 1);
    }
    // Huffman codes go most significant bit first.
    void code(uint32_t value, int length) {
        for (int i = length - 1; i >= 0; --i) bit((value >> i) & 1);
    }
    // Moves the buffer out, so call it once, after the last write. Unused high bits of the last
    // byte stay zero.
    std::vector<uint8_t> finish() { return std::move(bytes); }

private:
    void bit(uint32_t b) {
        // A byte is added only when a bit needs it, so output ending on a byte boundary gets no
        // empty byte after it.
        if (used == 0) bytes.push_back(0);
        bytes.back() = static_cast<uint8_t>(bytes.back() | (b << used));
        used = (used + 1) % 8;
    }
    std::vector<uint8_t> bytes;
    int used = 0;
};

// The fixed literal/length code of symbol 0 to 287.
void writeSymbol(BitWriter& out, int symbol) {
    if (symbol < 144)
        out.code(0x30 + symbol, 8);
    else if (symbol < 256)
        out.code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        out.code(symbol - 256, 7);
    else
        out.code(0xC0 + symbol - 280, 8);
}

// Finds the last base not above the value. A value below the first base would give -1, so lengths
// start at 3 and distances at 1.
template <size_t N>
int slotOf(const std::array<int, N>& bases, int value) {
    return static_cast<int>(std::upper_bound(bases.begin(), bases.end(), value) - bases.begin()) - 1;
}

void writeMatch(BitWriter& out, int length, int distance) {
    const int lengthSlot = slotOf(LENGTH_BASE, length);
    writeSymbol(out, 257 + lengthSlot);
    out.bits(length - LENGTH_BASE[lengthSlot], LENGTH_EXTRA[lengthSlot]);
    const int distanceSlot = slotOf(DISTANCE_BASE, distance);
    out.code(distanceSlot, 5);
    out.bits(distance - DISTANCE_BASE[distanceSlot], DISTANCE_EXTRA[distanceSlot]);
}

int matchLength(const std::vector<uint8_t>& data, size_t at, int distance) {
    // Looking back past the start of the data is not possible, so such a distance counts as no
    // match.
    if (at < static_cast<size_t>(distance)) return 0;
    int length = 0;
    // A match may run past its own start: in ten equal bytes, distance 1 at the second byte
    // matches nine, since a decoder copies bytes it has just produced.
    while (length < MAX_MATCH && at + length < data.size() && data[at + length] == data[at + length - distance])
        ++length;
    return length;
}

uint32_t adler32(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        // Reducing at each byte keeps both sums far below the 32-bit limit. Empty data yields 1.
        a = (a + byte) % ADLER_MODULUS;
        b = (b + a) % ADLER_MODULUS;
    }
    return (b << 16) | a;
}

}  // namespace

std::vector<uint8_t> zlibCompress(const std::vector<uint8_t>& data, const std::vector<int>& distances) {
    BitWriter out;
    out.bits(1, 1);  // the final block
    out.bits(1, 2);  // fixed Huffman codes
    for (size_t at = 0; at < data.size();) {
        int bestLength = 0, bestDistance = 0;
        for (int distance : distances) {
            const int length = matchLength(data, at, distance);
            // Only a strictly longer match replaces the best, so on a tie the distance listed
            // first wins.
            if (length > bestLength) bestLength = length, bestDistance = distance;
        }
        // Shorter matches have no length code and go out as literals.
        if (bestLength >= MIN_MATCH) {
            writeMatch(out, bestLength, bestDistance);
            at += bestLength;
        } else {
            writeSymbol(out, data[at]);
            at += 1;
        }
    }
    writeSymbol(out, END_OF_BLOCK);
    std::vector<uint8_t> stream = out.finish();
    stream.insert(stream.begin(), {0x78, 0x01});  // deflate, 32 KB window, no dictionary
    const uint32_t check = adler32(data);
    // The checksum goes most significant byte first, unlike the bit packing.
    for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<uint8_t>(check >> shift));
    return stream;
}
