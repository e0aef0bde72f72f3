/*
 * Serialises a module front to back into one growing byte buffer: the header with its order table,
 * then each pattern, then each instrument followed directly by its sample. Multi-byte numbers go
 * out low byte first. Nothing is patched afterwards, so the size constants must equal what the
 * writing functions emit, and any field added or removed has to change both. Pattern cells and
 * sample values pass through their own encoders before being appended.
 */
#include "tools/assetgen/music/XmWriter.h"

#include <algorithm>

namespace {

// 4 bytes for this size, eight 16-bit fields and 256 order entries: 4 + 16 + 256 = 276.
const int HEADER_SIZE = 276;             // counted from offset 60: fields plus the order table
const int INSTRUMENT_HEADER_SIZE = 263;  // with the sample-header fields that follow the sample count
const int SAMPLE_HEADER_SIZE = 40;
const int PATTERN_HEADER_SIZE = 9;

class ByteWriter {
public:
    // Keeps the low eight bits, so negative values are stored in two's complement.
    void u8(int v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(int v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(uint32_t v) {
        u16(static_cast<int>(v & 0xFFFF));
        u16(static_cast<int>(v >> 16));
    }
    // Fills exactly `width` bytes: longer text is cut, shorter text is padded with zeros.
    void text(const std::string& s, size_t width) {
        for (size_t i = 0; i < width; ++i) u8(i < s.size() ? s[i] : 0);
    }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    void append(const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
    std::vector<uint8_t> bytes;
};

void writeHeader(ByteWriter& out, const XmModule& m) {
    out.text("Extended Module: ", 17);
    out.text(m.name, 20);
    out.u8(0x1A);
    out.text("quarzo assetgen", 20);
    out.u16(0x0104);
    out.u32(HEADER_SIZE);
    out.u16(static_cast<int>(m.order.size()));
    out.u16(m.restartPosition);
    out.u16(m.channels);
    out.u16(static_cast<int>(m.patterns.size()));
    out.u16(static_cast<int>(m.instruments.size()));
    out.u16(m.linearFrequencies ? 1 : 0);
    out.u16(m.speed);
    out.u16(m.bpm);
    // The table has 256 slots whatever the song length, so the order must not hold more entries
    // than that.
    for (size_t i = 0; i < 256; ++i) out.u8(i < m.order.size() ? m.order[i] : 0);
}

// Unused points are written as zeros, so an envelope takes 48 bytes however many points it has.
void writeEnvelopePoints(ByteWriter& out, const XmEnvelope& e) {
    for (size_t i = 0; i < 12; ++i) {
        out.u16(i < e.points.size() ? e.points[i].tick : 0);
        out.u16(i < e.points.size() ? e.points[i].value : 0);
    }
}

void writeInstrument(ByteWriter& out, const XmInstrument& ins) {
    const XmEnvelope& env = ins.volumeEnvelope;
    const XmSample& s = ins.sample;
    out.u32(INSTRUMENT_HEADER_SIZE);
    out.text(ins.name, 22);
    out.u8(0);   // type
    out.u16(1);  // one sample
    out.u32(SAMPLE_HEADER_SIZE);
    out.zeros(96);  // every note plays sample 0
    writeEnvelopePoints(out, env);
    writeEnvelopePoints(out, XmEnvelope{});
    out.u8(static_cast<int>(env.points.size()));
    out.u8(0);
    // A missing index of -1 is stored as 0; the flags in volumeType tell whether it counts.
    out.u8(std::max(env.sustain, 0));
    out.u8(std::max(env.loopStart, 0));
    out.u8(std::max(env.loopEnd, 0));
    out.zeros(3);  // panning sustain and loop
    int volumeType = 0;
    if (env.points.size() >= 2) {
        // Bit 0 switches the envelope on, bit 1 the sustain, bit 2 the loop, which needs both
        // ends. Four points with sustain 2 and no loop give 3.
        volumeType = 1 | (env.sustain >= 0 ? 2 : 0) | (env.loopStart >= 0 && env.loopEnd >= 0 ? 4 : 0);
    }
    out.u8(volumeType);
    out.u8(0);
    out.u8(ins.vibratoType);
    out.u8(ins.vibratoSweep);
    out.u8(ins.vibratoDepth);
    out.u8(ins.vibratoRate);
    out.u16(ins.fadeout);
    out.zeros(22);

    // Lengths are held in samples but stored in bytes: 1000 16-bit samples looping from 200 for
    // 800 become 2000, 400 and 1600.
    const uint32_t width = s.bits / 8;
    out.u32(static_cast<uint32_t>(s.data.size()) * width);
    out.u32(s.loop ? s.loopStart * width : 0);
    out.u32(s.loop ? s.loopLength * width : 0);
    out.u8(s.volume);
    out.u8(static_cast<uint8_t>(s.finetune));
    out.u8((s.loop ? 1 : 0) | (s.bits == 16 ? 0x10 : 0));
    out.u8(s.panning);
    out.u8(static_cast<uint8_t>(s.relativeNote));
    out.u8(0);
    out.text(ins.name, 22);
    out.append(deltaCode(s));
}

}  // namespace

// Expects at least rows * channels cells. An empty cell still costs one byte, 0x80, since the
// reader counts cells.
std::vector<uint8_t> packPattern(const XmPattern& pattern, int channels) {
    std::vector<uint8_t> out;
    for (int i = 0; i < pattern.rows * channels; ++i) {
        const XmCell& c = pattern.cells[i];
        const uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
        // A full cell needs no mask: notes stay at 97 or below, so a first byte with bit 7 clear
        // can only be a note.
        if (c.note && c.instrument && c.volume && c.effect && c.param) {
            out.insert(out.end(), fields, fields + 5);
            continue;
        }
        uint8_t mask = 0x80;
        for (int f = 0; f < 5; ++f) {
            // Bits 0 to 4 follow the order of `fields`: note 49 with instrument 1 packs as 0x83,
            // 49, 1.
            if (fields[f]) mask |= static_cast<uint8_t>(1 << f);
        }
        out.push_back(mask);
        for (int f = 0; f < 5; ++f) {
            if (fields[f]) out.push_back(fields[f]);
        }
    }
    return out;
}

std::vector<uint8_t> deltaCode(const XmSample& sample) {
    std::vector<uint8_t> out;
    int previous = 0;
    for (int16_t v : sample.data) {
        // Taken as int so 16-bit differences cannot overflow. In 8 bits, 100 then -100 gives -200,
        // stored as 56; adding it back modulo 256 restores -100.
        const int delta = v - previous;
        previous = v;
        out.push_back(static_cast<uint8_t>(delta & 0xFF));
        if (sample.bits == 16) out.push_back(static_cast<uint8_t>((delta >> 8) & 0xFF));
    }
    return out;
}

std::vector<uint8_t> encodeXm(const XmModule& m) {
    ByteWriter out;
    writeHeader(out, m);
    for (const XmPattern& p : m.patterns) {
        const std::vector<uint8_t> packed = packPattern(p, m.channels);
        out.u32(PATTERN_HEADER_SIZE);
        out.u8(0);
        out.u16(p.rows);
        // The packed size has a 16-bit field, so a pattern must pack into at most 65535 bytes.
        out.u16(static_cast<int>(packed.size()));
        out.append(packed);
    }
    for (const XmInstrument& ins : m.instruments) writeInstrument(out, ins);
    return out.bytes;
}
