#pragma once

// A zlib stream (RFC 1950/1951) in one block of fixed Huffman codes, whose
// only matches repeat what lies a given distance back: enough for pictures
// of flat runs and repeated rows, as the icons are, with no library.

#include <cstdint>
#include <vector>

// distances: the look-back distances tried at each byte (e.g. a pixel, a row), each 1 to 32768.
std::vector<uint8_t> zlibCompress(const std::vector<uint8_t>& data, const std::vector<int>& distances);
