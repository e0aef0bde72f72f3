#pragma once

// Small XM modules made in memory for the player's tests, and the files they are read from.

#include "modplayer/FileCallbacks.h"
#include "modplayer/Module.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct XmSample {
    std::vector<int16_t> pcm;  // values to play; 8-bit samples keep the low byte of each
    bool sixteenBit = false;
    bool oddByte = false;  // one more byte of data, counted in the length (a 16-bit sample of odd size)
    uint32_t loopStart = 0, loopLength = 0;  // in samples
    uint8_t loopBits = 0;                    // 1 forward, 2 ping-pong
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
};

struct XmEnvelope {
    std::vector<std::pair<uint16_t, uint16_t>> points;  // (tick, value)
    uint8_t type = 0;                                   // bit 0 on, bit 1 sustain, bit 2 loop
    uint8_t sustain = 0, loopStart = 0, loopEnd = 0;
    uint8_t countOverride = 0;  // a point count to write in place of points.size()
};

struct XmInstrument {
    std::vector<XmSample> samples;
    std::array<uint8_t, 96> noteSample{};
    XmEnvelope volume, panning;
    uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    uint16_t fadeout = 0;  // as in the file
    int sampleCountOverride = -1;
};

struct XmPattern {
    int rows = 64;
    std::vector<Cell> cells;   // rows x channels, empty for a pattern without data
    std::vector<uint8_t> raw;  // packed data written as it stands, in place of cells
    int headerPadding = 0;     // bytes of a longer header than the usual 9
};

struct XmSong {
    uint16_t channels = 1;
    uint16_t flags = 1;  // linear frequencies
    uint16_t speed = 6, bpm = 125;
    uint16_t restart = 0;
    int songLengthOverride = -1;
    std::vector<uint8_t> order{0};
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;

    // Puts a cell into pattern p, row r, channel c, making the pattern's cells as needed.
    XmSong& cell(int p, int r, int c, Cell value);
};

// One instrument with one 8-bit sample on every note.
XmInstrument simpleInstrument(XmSample sample);
// A sample of n values that rise and fall, loud enough to hear, with the given loop.
XmSample toneSample(int n = 64, uint8_t loopBits = 1, uint32_t loopStart = 0, uint32_t loopLength = 64);

std::vector<uint8_t> buildXm(const XmSong& song);

// In-memory files for the player's callbacks.
namespace memoryFiles {
void put(const std::string& name, std::vector<uint8_t> bytes);
FileCallbacks callbacks();
int openFiles();  // opened and not yet closed
}  // namespace memoryFiles
