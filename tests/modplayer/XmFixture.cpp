/*
 * Turns song descriptions into XM file bytes in memory and serves stored bytes through the
 * player's file callbacks. buildXm writes the header, the order table, the patterns and then the
 * instruments into one little-endian Writer. Overriding the song length or an envelope's point
 * count changes only the number written, so a test can build a file whose counts disagree with its
 * data. A test stores the bytes with put, hands callbacks() to the player and can read openFiles()
 * to see whether handles were closed. The stored files and the open count last for the whole
 * process, so they carry over from test to test.
 */
#include "tests/modplayer/XmFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

class Writer {
public:
    std::vector<uint8_t> bytes;
    void u8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    void u16(uint32_t v) { u8(v), u8(v >> 8); }
    void u32(uint32_t v) { u16(v), u16(v >> 16); }
    void text(const char* s, size_t n) {
        // Pads a short string with zeros and cuts a long one, so the field is n bytes wide either
        // way.
        for (size_t i = 0; i < n; ++i) u8(i < std::strlen(s) ? uint8_t(s[i]) : 0);
    }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
};

// Packs a cell as a mask byte with bit 7 set, then just the nonzero fields in order. Note 49 with
// instrument 1 becomes 0x83, 49, 1, and an empty cell is the single byte 0x80.
void writeCell(Writer& w, const Cell& c) {
    const uint8_t fields[] = {c.note, c.instrument, c.volume, c.effect, c.parameter};
    uint8_t mask = 0x80;
    for (int i = 0; i < 5; ++i)
        if (fields[i]) mask |= uint8_t(1 << i);
    w.u8(mask);
    for (int i = 0; i < 5; ++i)
        if (fields[i]) w.u8(fields[i]);
}

void writePattern(Writer& w, const XmPattern& p) {
    // The cells are packed into their own buffer first because the header in front of them holds
    // the packed size.
    Writer data;
    if (!p.raw.empty())
        data.bytes = p.raw;
    else
        for (const Cell& c : p.cells) writeCell(data, c);
    // The usual 9 bytes are this length field (4), the packing type (1), the row count (2) and the
    // data size (2). Padding must be counted here, since a reader finds the data by this length.
    w.u32(uint32_t(9 + p.headerPadding));
    w.u8(0);
    w.u16(uint32_t(p.rows));
    w.u16(uint32_t(data.bytes.size()));
    w.zeros(size_t(p.headerPadding));
    w.bytes.insert(w.bytes.end(), data.bytes.begin(), data.bytes.end());
}

// The file has room for exactly 12 points, so missing ones are written as zeros. Points past the
// twelfth are dropped here, though pointCount still counts them.
void writeEnvelopePoints(Writer& w, const XmEnvelope& e) {
    for (size_t i = 0; i < 12; ++i) {
        w.u16(i < e.points.size() ? e.points[i].first : 0);
        w.u16(i < e.points.size() ? e.points[i].second : 0);
    }
}

// An override of 0 means no override, so it cannot force a count of zero on an envelope that has
// points.
uint8_t pointCount(const XmEnvelope& e) { return e.countOverride ? e.countOverride : uint8_t(e.points.size()); }

std::vector<uint8_t> sampleBytes(const XmSample& s) {
    Writer w;
    int16_t previous = 0;
    for (int16_t value : s.pcm) {
        // Samples are stored as differences that wrap around. For 8-bit data the values 100, -100
        // give 100 and -200, written as 0x38, and adding 0x38 to 100 in one byte gives -100 again.
        int16_t delta = int16_t(value - previous);
        previous = value;
        if (s.sixteenBit)
            w.u16(uint16_t(delta));
        else
            w.u8(uint8_t(delta));
    }
    if (s.oddByte) w.u8(0x7F);
    return w.bytes;
}

void writeInstrument(Writer& w, const XmInstrument& ins) {
    int sampleCount = ins.sampleCountOverride >= 0 ? ins.sampleCountOverride : int(ins.samples.size());
    // Without samples the header ends after the count: 4 + 22 + 1 + 2 = 29 bytes. With samples,
    // the header size, note table, points, settings, fadeout and reserved bytes bring it to 263.
    w.u32(sampleCount ? 263 : 29);
    w.text("instrument", 22);
    w.u8(0);
    w.u16(uint32_t(sampleCount));
    if (sampleCount == 0) return;
    w.u32(40);
    w.bytes.insert(w.bytes.end(), ins.noteSample.begin(), ins.noteSample.end());
    writeEnvelopePoints(w, ins.volume);
    writeEnvelopePoints(w, ins.panning);
    for (uint8_t b :
         {pointCount(ins.volume), pointCount(ins.panning), ins.volume.sustain, ins.volume.loopStart, ins.volume.loopEnd,
          ins.panning.sustain, ins.panning.loopStart, ins.panning.loopEnd, ins.volume.type, ins.panning.type,
          ins.vibratoType, ins.vibratoSweep, ins.vibratoDepth, ins.vibratoRate})
        w.u8(b);
    w.u16(ins.fadeout);
    w.zeros(22);  // reserved up to the header size of 263
    for (const XmSample& s : ins.samples) {
        uint32_t width = s.sixteenBit ? 2 : 1;
        // Length and loop are given in samples but stored in bytes. A 16-bit sample of 64 values
        // with an odd byte has length 129.
        w.u32(uint32_t(s.pcm.size()) * width + (s.oddByte ? 1 : 0));
        w.u32(s.loopStart * width);
        w.u32(s.loopLength * width);
        w.u8(s.volume);
        w.u8(uint8_t(s.finetune));
        w.u8(uint32_t(s.loopBits | (s.sixteenBit ? 16 : 0)));
        w.u8(s.panning);
        w.u8(uint8_t(s.relativeNote));
        w.zeros(23);
    }
    // The data of all samples follows all their headers, so this needs a second pass.
    for (const XmSample& s : ins.samples) {
        std::vector<uint8_t> data = sampleBytes(s);
        w.bytes.insert(w.bytes.end(), data.begin(), data.end());
    }
}

struct OpenFile {
    const std::vector<uint8_t>* bytes;
    int64_t position;
};

// A map keeps its elements in place when others are added, so the pointer in an OpenFile survives
// a put under another name. A put under the same name changes the bytes beneath an open handle.
std::map<std::string, std::vector<uint8_t>>& files() {
    static std::map<std::string, std::vector<uint8_t>> all;
    return all;
}

int openCount = 0;

void* openMemory(const char* name) {
    auto found = files().find(name);
    if (found == files().end()) return nullptr;
    ++openCount;
    return new OpenFile{&found->second, 0};
}

int closeMemory(void* handle) {
    --openCount;
    delete static_cast<OpenFile*>(handle);
    return 0;
}

int readMemory(void* buffer, int count, void* handle) {
    auto* file = static_cast<OpenFile*>(handle);
    int64_t size = int64_t(file->bytes->size());
    // A position past the end gives a negative remainder, which the clamp turns into a read of 0
    // bytes. With 10 bytes, position 8 and count 4, it returns 2.
    int64_t available = std::clamp<int64_t>(size - file->position, 0, count);
    if (available > 0) std::memcpy(buffer, file->bytes->data() + file->position, size_t(available));
    file->position += available;
    return int(available);
}

int seekMemory(void* handle, int32_t offset, int8_t origin) {
    auto* file = static_cast<OpenFile*>(handle);
    int64_t target = (origin == 1 ? file->position : 0) + offset;
    // A refused seek leaves the position as it was. Seeking past the end is accepted, and the next
    // read then returns 0.
    if (target < 0) return -1;
    file->position = target;
    return 0;
}

int32_t tellMemory(void* handle) { return int32_t(static_cast<OpenFile*>(handle)->position); }

}  // namespace

// Cells lie row after row, so set channels and the pattern's rows before the first call: a later
// change of channels would move the cells already placed. Row and channel are not checked against
// those sizes.
XmSong& XmSong::cell(int p, int r, int c, Cell value) {
    if (patterns.size() <= size_t(p)) patterns.resize(size_t(p) + 1);
    XmPattern& pattern = patterns[size_t(p)];
    pattern.cells.resize(size_t(pattern.rows) * channels);
    pattern.cells[size_t(r) * channels + size_t(c)] = value;
    return *this;
}

XmInstrument simpleInstrument(XmSample sample) {
    XmInstrument instrument;
    instrument.samples.push_back(std::move(sample));
    return instrument;
}

XmSample toneSample(int n, uint8_t loopBits, uint32_t loopStart, uint32_t loopLength) {
    XmSample sample;
    // The peak of 100 fits in a signed byte, so the values are the same in an 8-bit and a 16-bit
    // sample.
    for (int i = 0; i < n; ++i) sample.pcm.push_back(int16_t(std::lround(100 * std::sin(i * 0.7))));
    sample.loopBits = loopBits;
    sample.loopStart = loopStart;
    sample.loopLength = loopLength;
    return sample;
}

std::vector<uint8_t> buildXm(const XmSong& song) {
    Writer w;
    w.text("Extended Module: ", 17);
    w.text("test", 20);
    w.u8(0x1A);
    w.text("quarzo tests", 20);
    w.u16(0x104);
    // Counted from this field itself: 4 bytes, eight 16-bit fields and the 256-byte order table
    // make 276.
    w.u32(276);
    w.u16(uint32_t(song.songLengthOverride >= 0 ? song.songLengthOverride : int(song.order.size())));
    w.u16(song.restart);
    w.u16(song.channels);
    w.u16(uint32_t(song.patterns.size()));
    w.u16(uint32_t(song.instruments.size()));
    w.u16(song.flags);
    w.u16(song.speed);
    w.u16(song.bpm);
    for (size_t i = 0; i < 256; ++i) w.u8(i < song.order.size() ? song.order[i] : 0);
    for (const XmPattern& p : song.patterns) writePattern(w, p);
    for (const XmInstrument& ins : song.instruments) writeInstrument(w, ins);
    return w.bytes;
}

namespace memoryFiles {

void put(const std::string& name, std::vector<uint8_t> bytes) { files()[name] = std::move(bytes); }

FileCallbacks callbacks() { return {openMemory, closeMemory, readMemory, seekMemory, tellMemory}; }

int openFiles() { return openCount; }

}  // namespace memoryFiles
