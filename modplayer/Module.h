#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int MAX_CHANNELS = 32;
constexpr int MIX_VOICES = 64;
constexpr int SAMPLES_PER_INSTRUMENT = 16;
constexpr int NOTE_COUNT = 96;
constexpr int ENVELOPE_POINTS = 20;
constexpr int ENVELOPE_POINTS_IN_FILE = 12;
constexpr uint8_t NOTE_KEY_OFF = 255;

struct Module;
struct PlayState;

// Replaces the file's sample data: writes raw signed PCM (not delta-coded) into a zeroed buffer.
using SampleProvider = void (*)(void* buffer, int byteCount, int bits, int instrumentIndex, int sampleIndex);

// Runs one tick of the song; the loader picks the routine of the module's format.
using TickRoutine = void (*)(Module& module, PlayState& state);

// One 5-byte pattern cell.
struct Cell {
    uint8_t note;        // 0 none, 1..96 C-0 upwards, 255 key off
    uint8_t instrument;  // 0 none, 1..128
    uint8_t volume;      // volume-column byte
    uint8_t effect;
    uint8_t parameter;
};

struct Pattern {
    int rows = 0;
    // Row after row, channel after channel, for the channels that are played. Cells the file
    // never supplied (an empty pattern, or data cut short) are not stored: they read as empty.
    std::vector<Cell> cells;
};

struct Sample {
    std::vector<int16_t> data;  // length samples, then 8 more for the loop guard and interpolation
    uint32_t length = 0;
    uint32_t loopStart = 0;
    uint32_t loopLength = 0;
    uint8_t volume = 0;
    int8_t finetune = 0;
    int panning = 0;
    uint8_t bits = 0;
    uint8_t loopType = 0;  // 1 none, 2 forward, 4 ping-pong
    int8_t relativeNote = 0;

    uint32_t loopEnd() const { return loopStart + loopLength; }
};

struct EnvelopePoint {
    uint16_t x;  // ticks
    uint16_t y;  // 0..64
};

struct Instrument {
    int sampleCount = 0;
    std::array<Sample*, SAMPLES_PER_INSTRUMENT> samples{};
    std::array<uint8_t, NOTE_COUNT> noteSample{};
    std::array<EnvelopePoint, ENVELOPE_POINTS> volumePoints{};
    std::array<EnvelopePoint, ENVELOPE_POINTS> panningPoints{};
    uint8_t volumePointCount = 0, panningPointCount = 0;
    uint8_t volumeSustain = 0, volumeLoopStart = 0, volumeLoopEnd = 0;
    uint8_t panningSustain = 0, panningLoopStart = 0, panningLoopEnd = 0;
    uint8_t volumeType = 0, panningType = 0;  // bit 0 on, bit 1 sustain, bit 2 loop
    uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    uint16_t fadeout = 0;  // per tick, twice the file's value
    std::array<std::unique_ptr<Sample>, SAMPLES_PER_INSTRUMENT> ownedSamples;
};

// One loaded song and its play position.
struct Module {
    Module() { emptyInstrument.samples.fill(&emptySample); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
    int framesLeftInTick = 0;
    int framesPerTick = 0;
    int16_t songLength = 0;
    int16_t restartPosition = 0;
    int16_t channelCount = 0;  // channels per row in the file
    int usedPatterns = 0;
    int patternCount = 0;
    int16_t instrumentCount = 0;
    uint16_t flags = 0;  // bit 0: linear frequency table
    int16_t defaultSpeed = 0;
    int16_t defaultBpm = 0;
    std::array<uint8_t, 256> orderTable{};
    uint8_t initialGlobalVolume = 0;
    int globalVolume = 0;
    uint8_t globalVolumeSlide = 0;
    int tick = 0;
    int speed = 0;
    int row = 0;
    int orderPosition = 0;
    int patternDelayTicks = 0;
    int nextRow = 0;
    int nextOrder = 0;
    TickRoutine tickRoutine = nullptr;
    SampleProvider sampleProvider = nullptr;

    int playedChannels = 0;   // the first channels of a row, at most MAX_CHANNELS
    int rowInPlay = 0;        // the row processed at the start of the current row, read again on its ticks
    bool jumpInRow = false;   // a position jump came in an earlier channel of this row
    bool breakInRow = false;  // a pattern break came in an earlier channel of this row
    int startRow = 0;         // the row the next pattern starts at, set by a pattern loop's jump back
    Sample emptySample;       // what a note without a sample plays: stops at once
    Instrument emptyInstrument;

    bool linearFrequencies() const { return flags & 1; }
    const Cell& cell(const Pattern& pattern, int row, int channel) const;
};
