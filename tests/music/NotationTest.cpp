/*
 * Tests parseTrack and noteNumber, which turn track text into XM cells. The tests share one small
 * set of instruments, drums and phrases from notation(), so the expected numbers follow from that
 * table. parse() is for text that must be accepted, while the fault test calls parseTrack directly
 * and looks for a telling word in the error. Expected cells are indexed by row, so each event's
 * length decides where the next one is found.
 */
#include <gtest/gtest.h>

#include "tools/assetgen/music/Notation.h"

namespace {

// The phrase "loop" contains itself, which gives the fault test its endless nesting. "nested"
// contains "up", so a transposition has two levels to pass through.
Notation notation() {
    Notation n;
    n.instruments = {{"lead", 1}, {"bass", 2}, {"snare", 3}};
    n.drums = {{'s', {"snare", 49}}};
    n.phrases = {{"up", "C4 E4"}, {"nested", "{up} G4"}, {"loop", "{loop}"}};
    return n;
}

std::vector<XmCell> parse(const std::string& text) {
    std::vector<XmCell> cells;
    std::string error;
    EXPECT_TRUE(parseTrack(text, notation(), cells, error)) << text << ": " << error;
    return cells;
}

TEST(Notation, NoteNames) {
    // A note is octave * 12 + semitone + 1, so A4 is 48 + 9 + 1 = 58. Cb4 falls to 48, the B of
    // the octave below. Names that are not valid give 0, including C8, whose 97 would collide with
    // key off.
    const struct {
        const char* name;
        int note;
    } cases[] = {
        {"C0", 1}, {"C4", 49}, {"C#4", 50}, {"Db4", 50}, {"A4", 58}, {"B7", 96}, {"Cb4", 48},
        {"C8", 0}, {"H4", 0},  {"C", 0},    {"C#", 0},   {"c4", 0},  {"C44", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(noteNumber(c.name), c.note) << c.name;
}

TEST(Notation, EventsFillTheirRows) {
    // @2 sets the length of the events after it. The rows are C4 on 0 to 2, the empty event on 3,
    // the key off on 4, the drum on 5 and 6, and E4 on 7 and 8.
    const std::vector<XmCell> cells = parse("$lead C4:3 - ^ @2 s $bass E4");
    ASSERT_EQ(cells.size(), 9u);
    EXPECT_EQ(cells[0].note, 49);
    EXPECT_EQ(cells[0].instrument, 1);
    EXPECT_EQ(cells[1].note, 0);
    EXPECT_EQ(cells[3].note, 0);  // the empty event
    EXPECT_EQ(cells[4].note, 97);
    EXPECT_EQ(cells[4].instrument, 0);
    EXPECT_EQ(cells[5].note, 49);  // the drum brings its own instrument...
    EXPECT_EQ(cells[5].instrument, 3);
    EXPECT_EQ(cells[7].note, 53);  // ...and leaves the current one alone
    EXPECT_EQ(cells[7].instrument, 2);
}

TEST(Notation, CommandsOnFirstOrEveryRow) {
    // A comma puts a command on the first row and a semicolon on every row. ED3 and 447 share the
    // effect column, so row 0 shows ED3 and rows 1 and 2 show 447.
    const std::vector<XmCell> cells = parse("$lead C4,v40,ED3;447:3");
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].volume, 0x10 + 40);
    EXPECT_EQ(cells[0].effect, 0x0E);
    EXPECT_EQ(cells[0].param, 0xD3);
    EXPECT_EQ(cells[1].volume, 0);
    EXPECT_EQ(cells[1].effect, 4);
    EXPECT_EQ(cells[1].param, 0x47);

    // A first-row volume wins over the every-row one on that row only.
    const std::vector<XmCell> swell = parse("$lead C4,v4;u2:2 s,pA:1 s,d3 s,RB3");
    EXPECT_EQ(swell[0].volume, 0x14);
    EXPECT_EQ(swell[1].volume, 0x92);
    EXPECT_EQ(swell[2].volume, 0xCA);
    EXPECT_EQ(swell[3].volume, 0x83);
    EXPECT_EQ(swell[4].effect, 27);  // R
    EXPECT_EQ(swell[4].param, 0xB3);
}

TEST(Notation, ChordsArpeggiateEveryRow) {
    const struct {
        const char* text;
        int param;
    } cases[] = {
        {"A4m:2", 0x37}, {"A4M:2", 0x47}, {"A47:2", 0x4A}, {"A4s:2", 0x57}, {"A4o:2", 0x7C}, {"Bb37:2", 0x4A},
    };
    for (const auto& c : cases) {
        const std::vector<XmCell> cells = parse(std::string("$lead ") + c.text);
        ASSERT_EQ(cells.size(), 2u) << c.text;
        EXPECT_NE(cells[0].note, 0) << c.text;
        for (const XmCell& cell : cells) {
            EXPECT_EQ(cell.effect, 0) << c.text;
            EXPECT_EQ(cell.param, c.param) << c.text;
        }
    }
}

TEST(Notation, TonePortamentoSlidesWithoutRestartingTheInstrument) {
    // The slide 305 covers rows 1 and 2, and 5A0 is on row 3. The notes there keep their pitch as
    // the target but lose the instrument number.
    const std::vector<XmCell> cells = parse("$lead C4 E4;305:2 G4,5A0");
    EXPECT_EQ(cells[0].instrument, 1);
    EXPECT_EQ(cells[1].note, 53);
    EXPECT_EQ(cells[1].instrument, 0);
    EXPECT_EQ(cells[2].effect, 3);
    EXPECT_EQ(cells[3].instrument, 0);
}

TEST(Notation, GroupsAndPhrases) {
    EXPECT_EQ(parse("(s -)x3").size(), 6u);
    // {nested+2} fills rows 0 to 2 with 51, 55 and 58. {up>1} keeps its two rows, so its E4 is
    // pushed out, and the repeated group fills rows 5 to 8.
    const std::vector<XmCell> nested = parse("$lead {nested+2} {up>1} ( {up} )x2");
    ASSERT_EQ(nested.size(), 9u);
    EXPECT_EQ(nested[0].note, 51);  // transposed through both phrases
    EXPECT_EQ(nested[2].note, 58);
    EXPECT_EQ(nested[3].note, 0);  // delayed: one empty row, the last row falls away
    EXPECT_EQ(nested[4].note, 49);
    EXPECT_EQ(nested[7].note, 49);
}

TEST(Notation, FaultsAreNamed) {
    const struct {
        const char* text;
        const char* mentions;
    } cases[] = {
        {"C4", "before any instrument"},
        {"$organ C4", "$organ"},
        {"$lead X4", "X4"},
        {"$lead {missing}", "missing"},
        {"$lead {loop}", "nested too deep"},
        {"$lead {up-60}", "note range"},
        {"$lead {up>5}", "delay longer"},
        {"$lead (C4", "')xN'"},
        {"$lead C4)x2", "without '('"},
        {"$lead C4)", "group end"},
        {"$lead C4,447,A01", "two commands"},
        {"$lead A4m;047", "two commands"},
        {"$lead C4,v65", "v65"},
        {"$lead C4,zz", "zz"},
        {"$lead C4:0", "bad length"},
        {"@0", "bad length"},
        {"$lead {up", "unclosed"},
    };
    for (const auto& c : cases) {
        std::vector<XmCell> cells;
        std::string error;
        EXPECT_FALSE(parseTrack(c.text, notation(), cells, error)) << c.text;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.text << " gave: " << error;
    }
}

}  // namespace
