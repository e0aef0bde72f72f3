#include "modplayer/XmLoader.h"

#include "modplayer/Module.h"
#include "modplayer/Sequencer.h"
#include "modplayer/Stream.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char XM_ID[] = "Extended Module: ";
constexpr int XM_ID_LENGTH = 17;
constexpr int HEADER_SIZE_OFFSET = 60;
constexpr int EMPTY_PATTERN_ROWS = 64;
constexpr uint32_t USUAL_PATTERN_HEADER = 9;
// Order entries are bytes and cell instruments at most 128: patterns and instruments beyond
// these are never played, so they are read past but not kept.
constexpr int PLAYABLE_PATTERNS = 256;
constexpr int PLAYABLE_INSTRUMENTS = 128;
// Positions are 32.32 fixed point in 64-bit arithmetic; this keeps twice a loop end in range.
constexpr uint64_t MAX_SAMPLE_LENGTH = uint64_t(1) << 28;

bool hasXmId(Stream& stream) {
    char id[XM_ID_LENGTH];
    stream.seekTo(0);
    stream.read(id, XM_ID_LENGTH);
    return std::memcmp(id, XM_ID, XM_ID_LENGTH) == 0;
}

// The song length, restart position and channel count of a file that gets them wrong are
// clamped so that no table is read outside its size.
void readHeader(Module& module, Stream& stream) {
    stream.seekTo(HEADER_SIZE_OFFSET);
    uint32_t headerSize = stream.dword();
    module.songLength = int16_t(stream.word());
    module.restartPosition = int16_t(stream.word());
    module.channelCount = int16_t(stream.word());
    module.patternCount = stream.word();  // the file's count until the patterns are read
    module.instrumentCount = int16_t(stream.word());
    module.flags = stream.word();
    module.defaultSpeed = int16_t(stream.word());
    module.defaultBpm = int16_t(stream.word());
    stream.read(module.orderTable.data(), int(module.orderTable.size()));
    stream.seekTo(int64_t(HEADER_SIZE_OFFSET) + headerSize);

    module.songLength = int16_t(std::clamp<int>(module.songLength, 1, 256));
    if (module.restartPosition < 0 || module.restartPosition >= module.songLength) module.restartPosition = 0;
    module.playedChannels = std::clamp<int>(module.channelCount, 0, 32);
}

Cell readCell(Stream& stream) {
    Cell cell{};
    uint8_t first = stream.byte();
    if (first & 0x80) {
        uint8_t* fields[] = {&cell.note, &cell.instrument, &cell.volume, &cell.effect, &cell.parameter};
        for (int bit = 0; bit < 5; ++bit)
            if (first & (1 << bit)) *fields[bit] = stream.byte();
    } else {
        cell.note = first;
        cell.instrument = stream.byte();
        cell.volume = stream.byte();
        cell.effect = stream.byte();
        cell.parameter = stream.byte();
    }
    if (cell.note == 97)
        cell.note = NOTE_KEY_OFF;
    else if (cell.note > 97 && cell.note != NOTE_KEY_OFF)
        cell.note = 0;  // no such note
    if (cell.instrument > 128) cell.instrument = 0;
    return cell;
}

// Reads one pattern; keeps its cells for the played channels when pattern is given. Reading stops
// where the file ends: the cells it would have given are empty. The data starts where the header
// says it ends; a header claiming less than its own fields is taken as the usual one.
void readPattern(Stream& stream, const Module& module, Pattern* pattern) {
    int64_t start = stream.tell();
    uint32_t headerLength = std::max(stream.dword(), USUAL_PATTERN_HEADER);
    stream.skip(1);  // packing type
    int rows = stream.word();
    int packedSize = stream.word();
    if (headerLength != USUAL_PATTERN_HEADER) stream.seekTo(start + headerLength);
    if (pattern) pattern->rows = rows;
    if (packedSize == 0) return;
    int fileChannels = std::max<int>(module.channelCount, 0);
    if (pattern) pattern->cells.reserve(size_t(std::min(rows * module.playedChannels, packedSize)));
    for (int row = 0; row < rows && !stream.exhausted(); ++row) {
        for (int channel = 0; channel < fileChannels; ++channel) {
            Cell cell = readCell(stream);
            if (pattern && channel < module.playedChannels) pattern->cells.push_back(cell);
        }
    }
}

void readPatterns(Module& module, Stream& stream) {
    int filePatterns = module.patternCount;
    int used = 0;
    for (int i = 0; i < module.songLength; ++i) used = std::max(used, module.orderTable[size_t(i)] + 1);
    module.usedPatterns = used;
    module.patterns.resize(size_t(std::min(std::max(used, filePatterns), PLAYABLE_PATTERNS)));
    module.patternCount = int(module.patterns.size());
    for (int i = 0; i < filePatterns; ++i)
        readPattern(stream, module, i < module.patternCount ? &module.patterns[size_t(i)] : nullptr);
    for (int i = filePatterns; i < module.patternCount; ++i) module.patterns[size_t(i)].rows = EMPTY_PATTERN_ROWS;
}

void readPoints(Stream& stream, std::array<EnvelopePoint, ENVELOPE_POINTS>& points) {
    for (int i = 0; i < ENVELOPE_POINTS_IN_FILE; ++i) {
        points[size_t(i)].x = stream.word();
        points[size_t(i)].y = stream.word();
    }
}

// A malformed envelope is clamped to its points: at most 12 of them, indices that name one of
// them, values within 0..64. A well-formed one is left as it is.
void clampEnvelope(std::array<EnvelopePoint, ENVELOPE_POINTS>& points, uint8_t& count,
                   std::initializer_list<uint8_t*> indices) {
    count = std::min<uint8_t>(count, ENVELOPE_POINTS_IN_FILE);
    uint8_t last = count > 0 ? uint8_t(count - 1) : 0;
    for (uint8_t* index : indices) *index = std::min(*index, last);
    for (EnvelopePoint& point : points) point.y = std::min<uint16_t>(point.y, 64);
}

void readInstrumentHeader(Instrument& instrument, Stream& stream) {
    stream.skip(4);  // sample header size
    stream.read(instrument.noteSample.data(), NOTE_COUNT);
    readPoints(stream, instrument.volumePoints);
    readPoints(stream, instrument.panningPoints);
    uint8_t* bytes[] = {&instrument.volumePointCount, &instrument.panningPointCount, &instrument.volumeSustain,
                        &instrument.volumeLoopStart,  &instrument.volumeLoopEnd,     &instrument.panningSustain,
                        &instrument.panningLoopStart, &instrument.panningLoopEnd,    &instrument.volumeType,
                        &instrument.panningType,      &instrument.vibratoType,       &instrument.vibratoSweep,
                        &instrument.vibratoDepth,     &instrument.vibratoRate};
    for (uint8_t* field : bytes) *field = stream.byte();
    instrument.fadeout = uint16_t(stream.word() * 2);
    if (instrument.volumePointCount < 2) instrument.volumeType = 0;
    if (instrument.panningPointCount < 2) instrument.panningType = 0;
    clampEnvelope(instrument.volumePoints, instrument.volumePointCount,
                  {&instrument.volumeSustain, &instrument.volumeLoopStart, &instrument.volumeLoopEnd});
    clampEnvelope(instrument.panningPoints, instrument.panningPointCount,
                  {&instrument.panningSustain, &instrument.panningLoopStart, &instrument.panningLoopEnd});
}

// Returns the length of the sample's data in the file, in bytes.
uint32_t readSampleHeader(Sample& sample, Stream& stream) {
    uint32_t byteLength = stream.dword();
    sample.length = byteLength;
    sample.loopStart = stream.dword();
    sample.loopLength = stream.dword();
    sample.volume = stream.byte();
    sample.finetune = int8_t(stream.byte());
    uint8_t type = stream.byte();
    sample.panning = stream.byte();
    sample.relativeNote = int8_t(stream.byte());
    stream.skip(23);  // reserved byte and name

    sample.loopType = 1;
    sample.bits = 8;
    if (type & 1) sample.loopType = 2;
    if (type & 2) sample.loopType = 4;
    if (type & 16) sample.bits = 16;
    if (sample.loopType == 1) {
        sample.loopStart = 0;
        sample.loopLength = sample.length;
    }
    if (sample.bits == 16) {
        sample.length /= 2;
        sample.loopStart /= 2;
        sample.loopLength /= 2;
    }
    if (sample.loopLength == 0) {
        sample.loopStart = 0;
        sample.loopLength = sample.length;
        sample.loopType = 1;
    }
    return byteLength;
}

// The sample is as long as the data the file holds; a loop reaching past it is cut at its end,
// and one that starts past it is no loop.
void fitToData(Sample& sample, uint32_t samplesHeld) {
    sample.length = std::min(sample.length, samplesHeld);
    if (sample.loopType != 1 && sample.loopStart >= sample.length) sample.loopType = 1;
    if (sample.loopType == 1) {
        sample.loopStart = 0;
        sample.loopLength = sample.length;
    } else if (uint64_t(sample.loopStart) + sample.loopLength > sample.length) {
        sample.loopLength = sample.length - sample.loopStart;
    }
}

// Signed 16-bit PCM from raw bytes: 8-bit values become the high byte; delta-coded file data is
// summed modulo 65536.
void decodeSample(Sample& sample, const uint8_t* raw, bool deltaCoded) {
    sample.data.assign(size_t(sample.length) + 8, 0);
    uint16_t sum = 0;
    for (uint32_t i = 0; i < sample.length; ++i) {
        uint16_t value = sample.bits == 16 ? uint16_t(raw[2 * i] | raw[2 * i + 1] << 8) : uint16_t(raw[i] << 8);
        sum = deltaCoded ? uint16_t(sum + value) : value;
        sample.data[i] = int16_t(sum);
    }
    sample.bits = 16;
}

void setLoopGuard(Sample& sample) {
    if (sample.loopType == 2)
        sample.data[sample.loopEnd()] = sample.data[sample.loopStart];
    else if (sample.loopType == 4)
        sample.data[sample.loopEnd()] = sample.data[sample.loopEnd() - 1];
}

// Reads all the bytes the header gives: a 16-bit sample of odd byte length leaves its last byte
// unplayed, but the next sample starts after it.
void readSampleData(Module& module, Stream& stream, Sample& sample, uint32_t byteLength, int instrumentIndex,
                    int slot) {
    uint64_t byteCount = std::min<uint64_t>(byteLength, MAX_SAMPLE_LENGTH * sample.bits / 8);
    std::vector<uint8_t> raw = stream.readUpTo(byteCount);
    fitToData(sample, uint32_t(raw.size() / (sample.bits / 8)));
    if (sample.length == 0) return;
    byteCount = uint64_t(sample.length) * sample.bits / 8;
    if (module.sampleProvider) {
        raw.assign(size_t(sample.length) * 2 + 16, 0);
        module.sampleProvider(raw.data(), int(byteCount), sample.bits, instrumentIndex, slot);
    }
    decodeSample(sample, raw.data(), !module.sampleProvider);
    setLoopGuard(sample);
}

bool readInstrument(Module& module, Stream& stream, Instrument& instrument, int index) {
    int64_t start = stream.tell();
    int64_t end = start + stream.dword();
    stream.skip(23);  // name and type
    int sampleCount = stream.word();
    if (sampleCount > SAMPLES_PER_INSTRUMENT) return false;
    instrument.sampleCount = sampleCount;
    instrument.samples.fill(&module.emptySample);
    if (sampleCount == 0) {
        stream.seekTo(end);
        return true;
    }
    readInstrumentHeader(instrument, stream);
    stream.seekTo(end);
    std::array<uint32_t, SAMPLES_PER_INSTRUMENT> byteLengths{};
    for (int slot = 0; slot < sampleCount; ++slot) {
        instrument.ownedSamples[size_t(slot)] = std::make_unique<Sample>();
        instrument.samples[size_t(slot)] = instrument.ownedSamples[size_t(slot)].get();
        byteLengths[size_t(slot)] = readSampleHeader(*instrument.samples[size_t(slot)], stream);
    }
    // Every sample is fitted, an empty one too: its header may still name a loop far outside it.
    for (int slot = 0; slot < sampleCount; ++slot)
        readSampleData(module, stream, *instrument.samples[size_t(slot)], byteLengths[size_t(slot)], index, slot);
    return true;
}

// Instruments stop where the file ends: the ones it no longer holds would be empty anyway, as an
// instrument number beyond the module's instruments plays nothing.
bool readInstruments(Module& module, Stream& stream) {
    int count = std::min<int>(module.instrumentCount, PLAYABLE_INSTRUMENTS);
    module.instrumentCount = 0;
    if (count <= 0) return true;
    module.instruments.reserve(size_t(count));
    for (int i = 0; i < count && !stream.exhausted(); ++i) {
        module.instruments.emplace_back();
        module.instrumentCount = int16_t(i + 1);
        if (!readInstrument(module, stream, module.instruments.back(), i)) return false;
    }
    return true;
}

}  // namespace

bool loadXm(Module& module, Stream& stream) {
    if (!hasXmId(stream)) return false;
    module.tickRoutine = onTick;
    module.initialGlobalVolume = 64;
    readHeader(module, stream);
    readPatterns(module, stream);
    return readInstruments(module, stream);
}
