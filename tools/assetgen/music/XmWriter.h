#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An Extended Module as the generator builds it, and its byte image.
// One sample per instrument is all our songs need.

struct XmCell {
    uint8_t note = 0;        // 0 none, 1..96 from C-0, 97 key off
    uint8_t instrument = 0;  // 0 none, else 1-based
    uint8_t volume = 0;      // volume-column byte
    uint8_t effect = 0;
    uint8_t param = 0;
};

struct XmPattern {
    int rows = 64;
    std::vector<XmCell> cells;  // row after row, channel after channel within a row
};

struct XmEnvelopePoint {
    uint16_t tick;
    uint16_t value;  // 0..64
};

struct XmEnvelope {
    std::vector<XmEnvelopePoint> points;  // at most 12; fewer than 2 means off
    int sustain = -1;                     // point index, -1 none
    int loopStart = -1, loopEnd = -1;     // point indices, -1 none
};

struct XmSample {
    std::vector<int16_t> data;               // values in the range of `bits`
    uint8_t bits = 8;                        // 8 or 16
    bool loop = false;                       // forward loop over [loopStart, loopStart + loopLength)
    uint32_t loopStart = 0, loopLength = 0;  // in samples
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
};

struct XmInstrument {
    std::string name;
    XmSample sample;
    XmEnvelope volumeEnvelope;
    uint16_t fadeout = 0;  // as stored in the file
    uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
};

struct XmModule {
    std::string name;
    int channels = 4;
    bool linearFrequencies = true;
    int speed = 6;
    int bpm = 125;
    int restartPosition = 0;
    std::vector<uint8_t> order;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

// Pattern cells in the format's packed form: a note byte alone when every field is set,
// otherwise a mask byte (bit 7 set) followed by the fields that are not zero.
std::vector<uint8_t> packPattern(const XmPattern& pattern, int channels);

// Sample data as the format stores it: each value minus the one before, wrapped to its width.
std::vector<uint8_t> deltaCode(const XmSample& sample);

std::vector<uint8_t> encodeXm(const XmModule& module);
