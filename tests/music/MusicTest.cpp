/*
 * Checks the composed song as data, without playing it. Most tests call song(), which composes a
 * fresh module, and then walk its patterns or instruments against the limits of the XM format. The
 * file test also ties writeMusic to composeModule and encodeXm by comparing bytes. The timing test
 * relies on the absence of flow commands, since playSeconds would otherwise be wrong.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "tests/music/SongTiming.h"
#include "tools/assetgen/music/Music.h"

namespace {

XmModule song() {
    XmModule m;
    std::string error;
    EXPECT_TRUE(composeModule(m, error)) << error;
    return m;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(Music, WritesTheSameSmallFileEveryTime) {
    const std::string first = testing::TempDir() + "music_first.xm";
    const std::string second = testing::TempDir() + "music_second.xm";
    ASSERT_TRUE(writeMusic(first));
    ASSERT_TRUE(writeMusic(second));
    const std::vector<uint8_t> a = readFile(first), b = readFile(second);
    EXPECT_EQ(a, b);
    // Two equal files could still both be wrong, so the bytes are also compared with a fresh
    // encoding of the song.
    EXPECT_EQ(a, encodeXm(song()));
    EXPECT_LT(a.size(), 200u * 1024);
    std::remove(first.c_str());
    std::remove(second.c_str());
}

TEST(Music, FailsOnAPathThatCannotBeWritten) {
    EXPECT_FALSE(writeMusic(testing::TempDir() + "no/such/folder/music.xm"));
}

// The first pass includes the intro and later passes start at the restart position, so both
// lengths are checked.
TEST(Music, LastsAtLeastNinetySecondsBeforeEachLoop) {
    const XmModule m = song();
    ASSERT_LT(static_cast<size_t>(m.restartPosition), m.order.size());
    EXPECT_GT(m.restartPosition, 0) << "an intro that is played once";
    EXPECT_GE(playSeconds(m), 90.0);
    EXPECT_GE(playSeconds(m, m.restartPosition), 90.0);
    for (const XmPattern& p : m.patterns) {
        for (const XmCell& c : p.cells) {
            // Flow commands would make the timing above wrong.
            EXPECT_TRUE(c.effect != 0x0B && c.effect != 0x0D && c.effect != 0x0F);
            // Pattern loop (E6x) and pattern delay (EEx). The command is the parameter's high
            // nibble, so 0x63 is a loop.
            EXPECT_FALSE(c.effect == 0x0E && (c.param >> 4 == 6 || c.param >> 4 == 0x0E));
        }
    }
}

TEST(Music, EveryCellIsPlayable) {
    const XmModule m = song();
    EXPECT_GE(m.channels, 4);
    EXPECT_LE(m.channels, 32);
    EXPECT_LE(m.order.size(), 256u);
    for (uint8_t p : m.order) EXPECT_LT(p, m.patterns.size());
    for (const XmPattern& p : m.patterns) {
        ASSERT_EQ(p.cells.size(), static_cast<size_t>(p.rows) * m.channels);
        for (const XmCell& c : p.cells) {
            // 0 is no note, 1 to 96 are pitches and 97 is key off.
            EXPECT_LE(c.note, 97);
            // Instrument numbers start at 1 and 0 means none, so the number may equal the count.
            EXPECT_LE(c.instrument, m.instruments.size());
            if (c.note >= 1 && c.note <= 96) {
                // Effects 3 and 5 slide the voice already sounding towards the note, so they need
                // no instrument.
                EXPECT_TRUE(c.instrument || c.effect == 3 || c.effect == 5) << "a note that restarts nothing";
            }
        }
    }
}

TEST(Music, InstrumentsFitThePlayer) {
    // The loop binds to a member of the temporary module, which keeps the whole module alive until
    // the loop ends.
    for (const XmInstrument& ins : song().instruments) {
        const XmSample& s = ins.sample;
        EXPECT_FALSE(s.data.empty()) << ins.name;
        EXPECT_LE(s.volume, 64) << ins.name;
        if (s.loop) {
            EXPECT_LE(s.loopStart + s.loopLength, s.data.size()) << ins.name;
        }
        const XmEnvelope& e = ins.volumeEnvelope;
        EXPECT_LE(e.points.size(), 12u) << ins.name;
        for (size_t i = 0; i < e.points.size(); ++i) {
            EXPECT_LE(e.points[i].value, 64) << ins.name;
            if (i) {
                EXPECT_GT(e.points[i].tick, e.points[i - 1].tick) << ins.name;
            }
        }
        // An unset sustain or loop point is negative. The cast keeps the comparison signed, as an
        // unsigned one would turn -1 into a huge number and fail. An envelope without points
        // passes only if these are unset.
        EXPECT_LT(e.sustain, static_cast<int>(e.points.size())) << ins.name;
        EXPECT_LE(e.loopStart, e.loopEnd) << ins.name;
        EXPECT_LT(e.loopEnd, static_cast<int>(e.points.size())) << ins.name;
        // A voice that never stops must be able to fall silent after a key off.
        if (s.loop && e.points.size() >= 2 && e.points.back().value > 0) {
            EXPECT_GT(ins.fadeout, 0) << ins.name;
        }
    }
}

TEST(Music, UsesTheGenresCommands) {
    const XmModule m = song();
    std::set<int> effects;       // effect number, E commands as 0xE0 + x
    std::set<int> volumeColumn;  // high nibble
    bool keyOffOnEnvelope = false;
    for (const XmPattern& p : m.patterns) {
        for (size_t i = 0; i < p.cells.size(); ++i) {
            const XmCell& c = p.cells[i];
            // Effect 0 is arpeggio only when it has a parameter; with both zero the cell has no
            // command. Effect 0x0E with parameter 0x93 is recorded as 0xE9.
            if (c.effect || c.param) effects.insert(c.effect == 0x0E ? 0xE0 + (c.param >> 4) : c.effect);
            if (c.volume) volumeColumn.insert(c.volume >> 4);
            if (c.note == 97) {
                // The instrument last named on this channel.
                for (size_t j = i; j >= static_cast<size_t>(m.channels);) {
                    j -= m.channels;
                    if (p.cells[j].instrument) {
                        keyOffOnEnvelope |= m.instruments[p.cells[j].instrument - 1].volumeEnvelope.sustain >= 0;
                        break;
                    }
                }
            }
        }
    }
    const struct {
        int effect;
        const char* name;
    } wanted[] = {
        {0x00, "arpeggio"},   {0x01, "portamento up"},   {0x02, "portamento down"}, {0x03, "tone portamento"},
        {0x04, "vibrato"},    {0x08, "panning"},         {0x19, "panning slide"},   {0xE9, "retrigger"},
        {0xED, "note delay"}, {0x1B, "multi retrigger"},
    };
    for (const auto& w : wanted) EXPECT_TRUE(effects.count(w.effect)) << w.name;
    // A slide counts whether it is a fine slide in the volume column (0x8 down, 0x9 up) or the
    // effect 0x0A.
    EXPECT_TRUE(volumeColumn.count(0x9) || volumeColumn.count(0x8) || effects.count(0x0A)) << "volume slides";
    EXPECT_TRUE(keyOffOnEnvelope) << "a key off that releases a sustained envelope";
}

}  // namespace
