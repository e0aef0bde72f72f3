/*
 * Checks the XM encoder by decoding its bytes again and comparing the result with the module that
 * went in. The reader moves one position through the byte vector: the header first, then the
 * patterns, then the instruments with their sample data, so its reads must stay in file order. Two
 * further tests compare packed cells and delta-coded samples with bytes worked out by hand, which
 * would catch a mistake that encoder and reader had in common.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tools/assetgen/music/XmWriter.h"

namespace {

// Reads back what encodeXm wrote, field by field at the offsets of the published format.
class XmReader {
public:
    // Keeps a reference, not a copy, so the vector must outlive the reader.
    explicit XmReader(const std::vector<uint8_t>& bytes) : b_(bytes) {}

    // Past the end this yields 0 and sets failed_ instead of reading out of bounds, so a truncated
    // file still decodes to the end and the test can ask failed() once afterwards.
    int u8() { return at_ < b_.size() ? b_[at_++] : (failed_ = true, 0); }
    int u16() {
        // The low byte goes into a local first because C++ leaves open which operand of | is
        // evaluated first, and the two reads must happen in file order. u32 does the same with its
        // halves.
        const int lo = u8();
        return lo | (u8() << 8);
    }
    uint32_t u32() {
        const uint32_t lo = static_cast<uint32_t>(u16());
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }
    void skip(size_t n) { at_ += n; }
    size_t at() const { return at_; }
    void seek(size_t at) { at_ = at; }
    // skip and seek move the position without a bounds check, so a jump past the end shows up only
    // in the second condition.
    bool failed() const { return failed_ || at_ > b_.size(); }

    XmModule module() {
        XmModule m;
        seek(64);
        const int songLength = u16();
        m.restartPosition = u16();
        m.channels = u16();
        const int patterns = u16();
        const int instruments = u16();
        m.linearFrequencies = u16() & 1;
        m.speed = u16();
        m.bpm = u16();
        // All 256 order entries are read whatever the song length, since the table has a fixed
        // size; only the first songLength of them belong to the song.
        for (int i = 0; i < 256; ++i) {
            const int entry = u8();
            if (i < songLength) m.order.push_back(static_cast<uint8_t>(entry));
        }
        // Offset 336 is also where the reads above end: eight words from 64 reach 80, and the 256
        // order bytes reach 336.
        seek(60 + 276);
        for (int p = 0; p < patterns; ++p) m.patterns.push_back(pattern(m.channels));
        for (int i = 0; i < instruments; ++i) m.instruments.push_back(instrument());
        return m;
    }

private:
    // Decodes one pattern: a 9-byte header, then rows * channels packed cells, row by row. The
    // channel count comes from the file header, so that must be read first.
    XmPattern pattern(int channels) {
        EXPECT_EQ(u32(), 9u);
        EXPECT_EQ(u8(), 0);
        XmPattern p;
        p.rows = u16();
        const size_t end = at_ + 2 + u16();
        for (int i = 0; i < p.rows * channels; ++i) {
            XmCell c;
            uint8_t* fields[5] = {&c.note, &c.instrument, &c.volume, &c.effect, &c.param};
            const int first = u8();
            // With bit 7 set, the first byte is a set of flags saying which fields follow: 0x89
            // has bits 0 and 3, so a note and an effect. Without it, the byte is the note itself
            // and the other four fields follow. Fields not stored keep the XmCell default.
            const int mask = (first & 0x80) ? first : 0x1F;
            for (int f = 0; f < 5; ++f) {
                if (!(mask & (1 << f))) continue;
                *fields[f] = static_cast<uint8_t>(f == 0 && !(first & 0x80) ? first : u8());
            }
            p.cells.push_back(c);
        }
        // The cells must use up exactly the packed size given in the header; one byte too many or
        // too few would shift everything after it.
        EXPECT_EQ(at_, end);
        return p;
    }

    // Bit 0 of the type switches the envelope on, bit 1 the sustain point and bit 2 the loop. A
    // point that is switched off comes back as -1, and an envelope that is off comes back as a
    // default one, without points.
    XmEnvelope envelope(const XmEnvelopePoint* points, int count, int sustain, int loopStart, int loopEnd, int type) {
        XmEnvelope e;
        if (!(type & 1)) return e;
        e.points.assign(points, points + count);
        e.sustain = (type & 2) ? sustain : -1;
        e.loopStart = (type & 4) ? loopStart : -1;
        e.loopEnd = (type & 4) ? loopEnd : -1;
        return e;
    }

    XmInstrument instrument() {
        XmInstrument ins;
        const size_t start = at_;
        const uint32_t size = u32();
        for (int i = 0; i < 22; ++i) {
            const int c = u8();
            if (c) ins.name.push_back(static_cast<char>(c));
        }
        skip(1);
        // The reader handles exactly one sample per instrument, with a 40-byte sample header, and
        // expects the 96 notes to map to sample 0.
        EXPECT_EQ(u16(), 1);
        EXPECT_EQ(u32(), 40u);
        for (int i = 0; i < 96; ++i) EXPECT_EQ(u8(), 0);
        // Twelve points take up 48 bytes in the file however many are in use; the count read
        // further on says how many to keep.
        XmEnvelopePoint points[12];
        for (XmEnvelopePoint& p : points) {
            p.tick = static_cast<uint16_t>(u16());
            p.value = static_cast<uint16_t>(u16());
        }
        skip(48);  // panning envelope
        const int count = u8();
        skip(1);
        // Declarators in one statement are initialised from left to right, so these reads follow
        // the file order. The three sizes of the sample header below rely on the same rule.
        const int sustain = u8(), loopStart = u8(), loopEnd = u8();
        skip(3);
        const int type = u8();
        skip(1);
        ins.vibratoType = static_cast<uint8_t>(u8());
        ins.vibratoSweep = static_cast<uint8_t>(u8());
        ins.vibratoDepth = static_cast<uint8_t>(u8());
        ins.vibratoRate = static_cast<uint8_t>(u8());
        ins.fadeout = static_cast<uint16_t>(u16());
        ins.volumeEnvelope = envelope(points, count, sustain, loopStart, loopEnd, type);
        // Jumps by the stored header size, so whatever is left of the instrument header needs no
        // reading and a wrong size puts the sample fields out of place.
        seek(start + size);

        XmSample& s = ins.sample;
        const uint32_t bytes = u32(), loopStartBytes = u32(), loopBytes = u32();
        s.volume = static_cast<uint8_t>(u8());
        s.finetune = static_cast<int8_t>(u8());
        const int sampleType = u8();
        s.panning = static_cast<uint8_t>(u8());
        s.relativeNote = static_cast<int8_t>(u8());
        skip(23);
        s.bits = (sampleType & 0x10) ? 16 : 8;
        s.loop = sampleType & 1;
        // The file gives length and loop in bytes, while XmSample counts values: five 16-bit
        // values are stored as 10 bytes, and 10 / 2 gives 5 again.
        const uint32_t width = s.bits / 8;
        s.loopStart = loopStartBytes / width;
        s.loopLength = loopBytes / width;
        int value = 0;
        for (uint32_t i = 0; i < bytes / width; ++i) {
            // Each stored value is the difference from the one before, so a running sum restores
            // the sample. Narrowing the sum to the sample width undoes the wrap: from 127 to -128
            // the stored step is 1, and 127 + 1 = 128 becomes -128 in 8 bits.
            value += s.bits == 16 ? static_cast<int16_t>(u16()) : static_cast<int8_t>(u8());
            value = s.bits == 16 ? static_cast<int16_t>(value) : static_cast<int8_t>(value);
            s.data.push_back(static_cast<int16_t>(value));
        }
        return ins;
    }

    const std::vector<uint8_t>& b_;
    size_t at_ = 0;
    bool failed_ = false;
};

bool sameCell(const XmCell& a, const XmCell& b) {
    return a.note == b.note && a.instrument == b.instrument && a.volume == b.volume && a.effect == b.effect &&
           a.param == b.param;
}

// Builds a small module whose neighbouring fields mostly differ, so that swapped ones show. The
// order list plays a pattern twice and does not start at 0, the patterns differ in length, and one
// instrument has a loop and an envelope while the other keeps the defaults.
XmModule fixture() {
    XmModule m;
    m.name = "fixture";
    m.channels = 2;
    m.speed = 5;
    m.bpm = 140;
    m.restartPosition = 1;
    m.order = {1, 0, 1};
    XmPattern a;
    a.rows = 2;
    // Two rows of two channels, row by row: a full cell, an empty one, one with just a note, and
    // one without a note.
    a.cells = {{49, 1, 0x50, 0x0C, 0x20}, {}, {97, 0, 0, 0, 0}, {0, 2, 0, 0x0E, 0xD3}};
    XmPattern b;
    b.rows = 1;
    b.cells = {{0, 0, 0xC4, 0, 0}, {96, 2, 0, 0, 0}};
    m.patterns = {a, b};

    XmInstrument looped;
    looped.name = "looped";
    looped.sample.bits = 8;
    looped.sample.data = {0, 127, -128, 5};
    looped.sample.loop = true;
    looped.sample.loopStart = 1;
    looped.sample.loopLength = 3;
    looped.sample.volume = 40;
    looped.sample.finetune = -3;
    looped.sample.panning = 0x30;
    looped.sample.relativeNote = 12;
    looped.volumeEnvelope.points = {{0, 64}, {4, 32}, {10, 48}, {20, 0}};
    looped.volumeEnvelope.sustain = 2;
    looped.volumeEnvelope.loopStart = 1;
    looped.volumeEnvelope.loopEnd = 2;
    looped.fadeout = 1234;
    looped.vibratoSweep = 40;
    looped.vibratoDepth = 6;
    looped.vibratoRate = 20;

    XmInstrument wide;
    wide.name = "wide";
    wide.sample.bits = 16;
    // The steps between these values exceed 16 bits, such as 32767 to -32768, so the delta coding
    // has to wrap.
    wide.sample.data = {1000, -1000, 32767, -32768, 0};
    m.instruments = {looped, wide};
    return m;
}

TEST(XmWriter, ModuleReadsBackFieldForField) {
    const XmModule m = fixture();
    const std::vector<uint8_t> bytes = encodeXm(m);
    // The 17 characters of the fixed text and the 7 of the name make the 24 compared. The name is
    // checked here because the reader does not decode it.
    ASSERT_EQ(std::memcmp(bytes.data(), "Extended Module: fixture", 24), 0);
    EXPECT_EQ(bytes[37], 0x1A);
    EXPECT_EQ(bytes[58] | (bytes[59] << 8), 0x0104);
    EXPECT_EQ(bytes[60] | (bytes[61] << 8), 276);

    XmReader reader(bytes);
    const XmModule back = reader.module();
    ASSERT_FALSE(reader.failed());
    // Nothing may be left over after the last sample, so stray bytes at the end fail too.
    EXPECT_EQ(reader.at(), bytes.size());
    EXPECT_EQ(back.channels, 2);
    EXPECT_EQ(back.speed, 5);
    EXPECT_EQ(back.bpm, 140);
    EXPECT_EQ(back.restartPosition, 1);
    EXPECT_TRUE(back.linearFrequencies);
    EXPECT_EQ(back.order, m.order);
    ASSERT_EQ(back.patterns.size(), 2u);
    for (size_t p = 0; p < 2; ++p) {
        ASSERT_EQ(back.patterns[p].rows, m.patterns[p].rows);
        for (size_t i = 0; i < m.patterns[p].cells.size(); ++i) {
            EXPECT_TRUE(sameCell(back.patterns[p].cells[i], m.patterns[p].cells[i]))
                << "pattern " << p << " cell " << i;
        }
    }
    ASSERT_EQ(back.instruments.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const XmInstrument& want = m.instruments[i];
        const XmInstrument& got = back.instruments[i];
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.sample.data, want.sample.data);
        EXPECT_EQ(got.sample.bits, want.sample.bits);
        EXPECT_EQ(got.sample.loop, want.sample.loop);
        if (want.sample.loop) {
            EXPECT_EQ(got.sample.loopStart, want.sample.loopStart);
            EXPECT_EQ(got.sample.loopLength, want.sample.loopLength);
        }
        EXPECT_EQ(got.sample.volume, want.sample.volume);
        EXPECT_EQ(got.sample.finetune, want.sample.finetune);
        EXPECT_EQ(got.sample.panning, want.sample.panning);
        EXPECT_EQ(got.sample.relativeNote, want.sample.relativeNote);
        EXPECT_EQ(got.fadeout, want.fadeout);
        EXPECT_EQ(got.vibratoSweep, want.vibratoSweep);
        EXPECT_EQ(got.vibratoDepth, want.vibratoDepth);
        EXPECT_EQ(got.vibratoRate, want.vibratoRate);
        ASSERT_EQ(got.volumeEnvelope.points.size(), want.volumeEnvelope.points.size());
        for (size_t k = 0; k < want.volumeEnvelope.points.size(); ++k) {
            EXPECT_EQ(got.volumeEnvelope.points[k].tick, want.volumeEnvelope.points[k].tick);
            EXPECT_EQ(got.volumeEnvelope.points[k].value, want.volumeEnvelope.points[k].value);
        }
        EXPECT_EQ(got.volumeEnvelope.sustain, want.volumeEnvelope.sustain);
        EXPECT_EQ(got.volumeEnvelope.loopStart, want.volumeEnvelope.loopStart);
        EXPECT_EQ(got.volumeEnvelope.loopEnd, want.volumeEnvelope.loopEnd);
    }
}

TEST(XmWriter, PacksEachCellByItsFields) {
    XmPattern p;
    p.rows = 3;
    // One channel and three rows. The empty cell packs to the flag byte 0x80 alone. The second has
    // all five fields set and is stored as they are, without a flag byte. The third has a note and
    // an effect, so its flags are 0x80 + 0x01 + 0x08 = 0x89, and its zero parameter is left out.
    p.cells = {{}, {49, 3, 0x40, 0x0A, 0x0F}, {97, 0, 0, 0x0E, 0x00}};
    const std::vector<uint8_t> want = {0x80, 49, 3, 0x40, 0x0A, 0x0F, 0x89, 97, 0x0E};
    EXPECT_EQ(packPattern(p, 1), want);
}

TEST(XmWriter, DeltaCodesAtTheSampleWidth) {
    XmSample eight;
    eight.bits = 8;
    eight.data = {1, 2, 0, -128, 127};
    // The steps are 1, 1, -2, -128 and 255; kept to one byte they are 01, 01, FE, 80 and FF.
    EXPECT_EQ(deltaCode(eight), (std::vector<uint8_t>{0x01, 0x01, 0xFE, 0x80, 0xFF}));
    XmSample sixteen;
    sixteen.bits = 16;
    sixteen.data = {1000, -1000};
    // The steps are 1000 = 0x03E8 and -2000 = 0xF830, low byte first.
    EXPECT_EQ(deltaCode(sixteen), (std::vector<uint8_t>{0xE8, 0x03, 0x30, 0xF8}));
}

}  // namespace
