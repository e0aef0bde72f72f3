#include "modplayer/Mixer.h"
#include "tests/modplayer/Harness.h"

#include <functional>
#include <string>
#include <tuple>
#include <gtest/gtest.h>

namespace {

// One channel at speed 6, linear periods, a looping tone on instrument 1.
XmSong song(std::vector<Cell> rows, uint16_t speed = 6, int channels = 1) {
    XmSong s;
    s.channels = uint16_t(channels);
    s.speed = speed;
    s.instruments.push_back(simpleInstrument(toneSample(1024, 1, 0, 1024)));
    s.patterns.resize(1);
    for (size_t r = 0; r < rows.size(); ++r) s.cell(0, int(r), 0, rows[r]);
    return s;
}

// Runs the song's first row tick by tick and records one channel value after each tick.
std::vector<int> perTick(Harness& h, const XmSong& s, int ticks, const std::function<int(Harness&)>& probe) {
    h.cue(s);
    std::vector<int> values;
    for (int t = 0; t < ticks; ++t) {
        h.tick();
        values.push_back(probe(h));
    }
    return values;
}

int periodDelta(Harness& h) { return h.channel(0).periodDelta; }
int period(Harness& h) { return h.channel(0).period; }
int volume(Harness& h) { return h.channel(0).volume; }
int volumeDelta(Harness& h) { return h.channel(0).volumeDelta; }
int triggered(Harness& h) { return (h.channel(0).updateFlags & UPDATE_TRIGGER) ? 1 : 0; }

TEST(Effects, ArpeggioSteps) {
    Harness h;
    EXPECT_EQ(perTick(h, song({note(C4, 1, 0, 0x0, 0x37)}), 6, periodDelta),
              (std::vector<int>{0, 192, 448, 0, 192, 448}));
    XmSong amiga = song({note(C4, 1, 0, 0x0, 0x37)});
    amiga.flags = 0;
    Harness a;
    EXPECT_EQ(perTick(a, amiga, 3, periodDelta), (std::vector<int>{0, 1439 - 1712, 1142 - 1712}));
}

TEST(Effects, PortamentoUpStopsAt56AndDownHasNoCeiling) {
    Harness up, down;
    EXPECT_EQ(perTick(up, song({note(C4, 1, 0, 0x1, 0xFF)}), 6, period),
              (std::vector<int>{4608, 3588, 2568, 1548, 528, 56}));
    EXPECT_EQ(perTick(down, song({note(C4, 1, 0, 0x2, 0xFF)}), 6, period).back(), 4608 + 5 * 1020);
}

TEST(Effects, TonePortamentoSlidesToTheNewNoteWithoutRetriggering) {
    Harness h;
    h.cue(song({note(C4), note(C4 + 12, 0, 0, 0x3, 0x10)}));
    h.ticks(6);
    Voice* first = h.channel(0).voice;
    h.tick();
    EXPECT_EQ(h.channel(0).voice, first);
    EXPECT_EQ(h.channel(0).portaTarget, 4608 - 768);
    h.ticks(5);
    EXPECT_EQ(h.channel(0).period, 4608 - 5 * 64);
}

TEST(Effects, VibratoDepth15ReachesMinus116AtPosition16) {
    Harness h;
    EXPECT_EQ(perTick(h, song({note(C4, 1, 0, 0x4, 0x8F)}), 4, periodDelta), (std::vector<int>{0, 0, -84, -116}));
}

TEST(Effects, VibratoOnANewNoteAppliesTheKeptPositionAtTickZero) {
    Harness h;
    // E44: sine, position kept across new notes.
    h.cue(song({effect(0xE, 0x44), note(C4, 1, 0, 0x4, 0x8F), note(C4, 1, 0, 0x4, 0x8F)}, 4));
    h.ticks(8);
    EXPECT_EQ(h.channel(0).vibratoPosition, 24);
    h.tick();
    EXPECT_EQ(h.channel(0).periodDelta, -84);
    EXPECT_EQ(h.channel(0).vibratoPosition, 24);
    h.tick();
    EXPECT_EQ(h.channel(0).vibratoPosition, -32);
}

TEST(Effects, Tremolo) {
    Harness tremolo;
    // Speed 8, depth 8, volume 32: the sine at positions 0, 8, 16, 24.
    EXPECT_EQ(perTick(tremolo, song({note(C4, 1, 0x30, 0x7, 0x88)}), 5, volumeDelta),
              (std::vector<int>{0, 0, 22, 31, 22}));
}

// Sounding (#) and muted (.) ticks: tremor counts on the ticks after a row's first, a shorter
// tremor after a longer one keeps its pace, T00 with no memory is one and one, and the last state
// stays until an instrument number.
TEST(Effects, Tremor) {
    struct Case {
        const char* name;
        std::vector<Cell> rows;
        std::string ticks;
    };
    const Case cases[] = {
        {"T11", {note(C4, 1, 0, 29, 0x11), effect(29, 0)}, "###..###..######"},
        {"T43 then T01",
         {note(C4, 1, 0, 29, 0x43), effect(29, 0x43), effect(29, 0x01), effect(29, 0x01), effect(29, 0x01)},
         "#######....######...#..##..#...."},
        {"T00 first", {note(C4, 1, 0, 29, 0), effect(29, 0)}, "##.#.##.#.#....."},
        {"kept past a note, not past an instrument",
         {note(C4, 1, 0, 29, 0x12), {}, note(C4, 0, 0x30), note(C4, 1)},
         "###...............######"},
    };
    for (const Case& c : cases) {
        Harness h;
        std::vector<int> sounding =
            perTick(h, song(c.rows), int(c.ticks.size()), [](Harness& x) { return x.channel(0).voice->volume; });
        std::string seen;
        for (int v : sounding) seen += v > 0 ? '#' : '.';
        EXPECT_EQ(seen, c.ticks) << c.name;
    }
}

TEST(Effects, VolumeCommands) {
    struct Case {
        const char* name;
        Cell cell;
        std::vector<int> volumes;  // after each tick of the row
    };
    const Case cases[] = {
        {"C50 caps at 64", note(C4, 1, 0, 0xC, 0x50), {64}},
        {"C20", note(C4, 1, 0, 0xC, 0x20), {32}},
        {"A02 slides down", note(C4, 1, 0x30, 0xA, 0x02), {32, 30, 28}},
        {"A20 slides up to 64", note(C4, 1, 0x4F, 0xA, 0x20), {63, 64, 64}},
        {"EA3 once", note(C4, 1, 0x30, 0xE, 0xA3), {35, 35}},
        {"EB3 once", note(C4, 1, 0x30, 0xE, 0xB3), {29, 29}},
        {"EC2 cuts on tick 2", note(C4, 1, 0x30, 0xE, 0xC2), {32, 32, 0}},
        {"EC0 never cuts", note(C4, 1, 0x30, 0xE, 0xC0), {32, 32, 32, 32, 32, 32}},
        {"column 0x30", note(C4, 1, 0x30), {32}},
        {"column 0x51 does nothing", note(C4, 1, 0x51), {64}},
        {"column 6y at start and on ticks", note(C4, 1, 0x64), {60, 56, 52}},
        {"column 7y on every tick", note(C4, 1, 0x72, 0xC, 0x20), {32, 34}},
        {"column 8y once", note(C4, 1, 0x84), {60, 60}},
        {"column 9y once", note(C4, 1, 0x94, 0xC, 0x20), {32, 32}},
    };
    for (const Case& c : cases) {
        Harness h;
        EXPECT_EQ(perTick(h, song({c.cell}), int(c.volumes.size()), volume), c.volumes) << c.name;
    }
}

TEST(Effects, MultiRetriggerVolumeActions) {
    struct Case {
        int action, from, to;
    };
    for (Case c : {Case{1, 32, 31}, Case{5, 32, 16}, Case{5, 10, 0}, Case{6, 32, 21}, Case{7, 33, 16}, Case{8, 32, 32},
                   Case{9, 32, 33}, Case{13, 32, 48}, Case{14, 33, 49}, Case{15, 40, 64}}) {
        Harness h;
        XmSong s = song({note(C4, 1, uint8_t(0x10 + c.from), 27, uint8_t(c.action << 4 | 1))});
        // Interval 1 strikes on tick 1: beside a volume in the column, tick 0 is not counted.
        EXPECT_EQ(perTick(h, s, 2, volume), (std::vector<int>{c.from, c.to})) << c.action;
    }
}

// Ticks on which the channel struck a note, over the first ticks of the song.
std::vector<int> strikes(const XmSong& s, int ticks) {
    Harness h;
    std::vector<int> ticksStruck;
    std::vector<int> flags = perTick(h, s, ticks, triggered);
    for (int t = 0; t < ticks; ++t)
        if (flags[size_t(t)]) ticksStruck.push_back(t);
    return ticksStruck;
}

TEST(Effects, RetriggersFollowTheirInterval) {
    Harness third, e9;
    EXPECT_EQ(strikes(song({note(C4, 1, 0, 27, 0x80)}), 6), (std::vector<int>{0}));
    // Rxy counts the note's own tick: R83 strikes again on ticks 2 and 5.
    EXPECT_EQ(strikes(song({note(C4, 1, 0, 27, 0x83)}), 6), (std::vector<int>{0, 2, 5}));
    EXPECT_EQ(perTick(third, song({note(C4, 1, 0, 27, 0x83)}), 6, volume), (std::vector<int>(6, 64)));
    EXPECT_EQ(perTick(e9, song({note(C4, 1, 0, 0xE, 0x92)}), 6, triggered), (std::vector<int>{1, 0, 1, 0, 1, 0}));
}

// The count runs on across rows: an interval as long as the row still strikes, a roll keeps its
// pace over row starts, and an instrument number starts the count anew.
TEST(Effects, MultiRetriggerCountsAcrossRows) {
    EXPECT_EQ(strikes(song({note(C4, 1, 0, 27, 0x06), effect(27, 0x06), effect(27, 0x06)}), 18),
              (std::vector<int>{0, 5, 11, 17}));
    EXPECT_EQ(strikes(song({note(C4, 1, 0, 27, 0x08), effect(27, 0x08), effect(27, 0x08), effect(27, 0x08),
                            effect(27, 0x08), effect(27, 0x08)},
                           3),
                      18),
              (std::vector<int>{0, 7, 15}));  // tick 15 begins a row with no note
    EXPECT_EQ(strikes(song({note(C4, 1, 0, 27, 0x03), note(C4, 0, 0, 27, 0x03), effect(27, 0x03)}), 18),
              (std::vector<int>{0, 2, 5, 6, 8, 11, 14, 17}));
}

// What starts and skips the count: a note leaves it running, an instrument number starts it
// anew unless it stands beside a key off, a channel's first roll without one starts a tick
// behind, and tick 0 is left out beside a volume in the column.
TEST(Effects, MultiRetriggerCountsAsTheTrackerDoes) {
    struct Case {
        const char* name;
        std::vector<Cell> rows;
        std::vector<int> strikes;
        uint16_t speed = 6;
    };
    const Case cases[] = {
        {"first roll without an instrument", {note(C4), effect(27, 0x03), effect(27, 0x03)}, {0, 9, 12, 15}},
        {"volume beside the instrument",
         {note(C4, 1, 0x30, 27, 0x03), effect(27, 0x03), effect(27, 0x03)},
         {0, 3, 6, 9, 12, 15}},
        {"volume beside a roll", {note(C4), note(0, 0, 0x30, 27, 0x03), effect(27, 0x03)}, {0, 10, 13, 16}},
        {"instrument on a row without a roll",
         {note(C4, 1, 0, 27, 0x04), note(C4), effect(27, 0x04)},
         {0, 3, 6, 13, 17}},
        {"instrument beside a key off",
         {note(C4, 1, 0, 27, 0x04), Cell{97, 1, 0, 27, 0x04}, effect(27, 0x04)},
         {0, 3, 7, 11, 15}},
        {"note due on tick 0",
         {note(C4, 1, 0, 27, 0x03), note(C4, 0, 0, 27, 0x03), effect(27, 0x03)},
         {0, 2, 5, 6, 9, 12},
         5},
    };
    for (const Case& c : cases) EXPECT_EQ(strikes(song(c.rows, c.speed), 18), c.strikes) << c.name;
}

TEST(Effects, E90RestartsTheNoteOfARowWithoutOne) {
    EXPECT_EQ(strikes(song({note(C4), effect(0xE, 0x90)}), 12), (std::vector<int>{0, 6}));
    EXPECT_EQ(strikes(song({note(C4), note(C4, 1, 0, 0xE, 0x90)}), 12), (std::vector<int>{0, 6}));
    EXPECT_EQ(strikes(song({note(C4), effect(0xE, 0x93)}), 12), (std::vector<int>{0, 9}));
}

TEST(Effects, FineVolumeSlidesKeepTheirOwnMemories) {
    Harness h;
    std::vector<int> volumes = perTick(
        h, song({note(C4, 1, 0x30), effect(0xE, 0xB8), effect(0xE, 0xA0), effect(0xE, 0xB0), effect(0xE, 0xA2)}), 25,
        volume);
    EXPECT_EQ((std::vector<int>{volumes[6], volumes[12], volumes[18], volumes[24]}),
              (std::vector<int>{24, 24, 16, 18}));
}

TEST(Effects, NoteDelayStartsTheNoteOnItsTick) {
    Harness h;
    h.cue(song({note(C4, 1, 0x20, 0xE, 0xD3)}));
    h.ticks(3);
    EXPECT_EQ(h.voice(0).sample, nullptr);
    h.tick();
    EXPECT_NE(h.voice(0).sample, nullptr);
    EXPECT_EQ(h.channel(0).volume, 16);  // the volume column applies with the note
}

// A delayed note restarts the instrument only when its cell names one, as a plain row does.
TEST(Effects, NoteDelayKeepsTheVolumeWithoutAnInstrumentNumber) {
    struct Case {
        Cell delayed;
        int volume;
    };
    for (Case c : {Case{note(C4 + 2, 0, 0, 0xE, 0xD3), 16}, Case{note(C4 + 2, 1, 0, 0xE, 0xD3), 64}}) {
        Harness h;
        std::vector<int> volumes = perTick(h, song({note(C4, 1, 0x20), c.delayed}), 12, volume);
        EXPECT_EQ(volumes[9], c.volume) << int(c.delayed.instrument);
        EXPECT_EQ(h.channel(0).period, 4608 - 2 * 64);
    }
    EXPECT_EQ(strikes(song({note(C4, 1, 0x20), note(C4 + 2, 0, 0, 0xE, 0xD3)}), 12), (std::vector<int>{0, 9}));
}

// Under a pattern delay the note delay counts within each repetition of the row.
TEST(Effects, NoteDelayStrikesInEveryRepetitionOfAPatternDelay) {
    struct Case {
        uint8_t delay;
        std::vector<int> strikes;
    };
    for (Case c : {Case{0xD3, {3, 9, 15}}, Case{0xD0, {0}}, Case{0xD7, {}}}) {
        XmSong s = song({note(C4, 1, 0, 0xE, c.delay)}, 6, 2);
        s.cell(0, 0, 1, effect(0xE, 0xE2));
        EXPECT_EQ(strikes(s, 24), c.strikes) << int(c.delay);
    }
}

// A delayed note restarts the envelopes, fadeout and key, whether or not its cell names an
// instrument; the volume stays when it does not.
TEST(Effects, NoteDelayRestartsTheReleasedNote) {
    XmSong s = song({note(C4, 1, 0x30), note(97, 0), note(C4 + 2, 0, 0, 0xE, 0xD3)});
    s.instruments[0].volume.points = {{0, 64}, {2, 32}, {40, 0}};
    s.instruments[0].volume.type = 3;
    s.instruments[0].volume.sustain = 1;
    s.instruments[0].fadeout = 0x100;
    Harness h;
    h.cue(s);
    h.ticks(15);
    EXPECT_EQ(h.channel(0).keyOff, 1);
    h.tick();
    EXPECT_EQ(h.channel(0).keyOff, 0);
    EXPECT_EQ(h.channel(0).fadeoutVolume, 65536);
    EXPECT_EQ(h.channel(0).volumeEnvelope.value, 64);
    EXPECT_EQ(h.channel(0).volume, 32);
}

// A delayed cell with only an instrument number strikes the last note with that instrument, at
// the volume of the sample that was playing.
TEST(Effects, NoteDelayWithAnInstrumentAloneStrikesTheLastNoteWithIt) {
    XmSong s = song({note(C4, 1, 0x20), note(0, 2, 0, 0xE, 0xD3)});
    s.instruments[0].samples[0].volume = 48;
    s.instruments.push_back(simpleInstrument(toneSample(1024, 1, 0, 1024)));
    s.instruments[1].samples[0].volume = 32;
    s.instruments[1].samples[0].relativeNote = 12;
    Harness h;
    Module& m = h.cue(s);
    h.ticks(10);
    EXPECT_EQ(h.channel(0).voice->sample, m.instruments[1].samples[0]);
    EXPECT_EQ(h.channel(0).period, 4608 - 768);
    EXPECT_EQ(h.channel(0).volume, 48);
    EXPECT_EQ(strikes(s, 12), (std::vector<int>{0, 9}));
}

// A delayed note beside a glide in the volume column is struck as it stands; the column glides
// on the other ticks towards the target and at the speed set before.
TEST(Effects, NoteDelayBesideAGlideStrikesTheNote) {
    XmSong s = song({note(C4), note(C4 + 7, 0, 0, 0x3, 0x05), note(C4 + 12, 0, 0xF0, 0xE, 0xD2)});
    Harness h;
    std::vector<int> periods = perTick(h, s, 16, period);
    EXPECT_EQ(periods[13], 4608 - 6 * 20);
    EXPECT_EQ(periods[14], 4608 - 12 * 64);
    EXPECT_EQ(periods[15], 4608 - 12 * 64 + 20);
    EXPECT_EQ(h.channel(0).portaTarget, 4608 - 7 * 64);
    EXPECT_EQ(strikes(s, 16), (std::vector<int>{0, 14}));
}

// Without an envelope a delayed key off sets the volume to 0 and releases nothing; with one it
// does nothing at all.
TEST(Effects, NoteDelayOnAKeyOffSilencesWithoutReleasing) {
    for (bool envelope : {false, true}) {
        XmSong s = song({note(C4), Cell{97, 0, 0, 0xE, 0xD3}, note(0, 0, 0x40)});
        s.instruments[0].fadeout = 0x100;
        if (envelope) {
            s.instruments[0].volume.points = {{0, 64}, {40, 64}};
            s.instruments[0].volume.type = 1;
        }
        Harness h;
        std::vector<int> volumes = perTick(h, s, 13, volume);
        EXPECT_EQ(volumes[9], envelope ? 64 : 0) << envelope;
        EXPECT_EQ(volumes[12], 48) << envelope;
        EXPECT_EQ(h.channel(0).keyOff, 0) << envelope;
        EXPECT_EQ(h.channel(0).fadeoutVolume, 65536) << envelope;
    }
}

TEST(Effects, NoteDelayOnAKeyOffReleasesTheNoteOnItsTick) {
    Harness h;
    std::vector<int> sounding =
        perTick(h, song({note(C4), Cell{97, 0, 0, 0xE, 0xD3}}), 12, [](Harness& x) { return x.voice(0).volume; });
    EXPECT_EQ(sounding[8], 127);
    EXPECT_EQ(sounding[9], 0);  // released: no envelope, so cut
    EXPECT_EQ(strikes(song({note(C4), Cell{97, 0, 0, 0xE, 0xD3}}), 12), (std::vector<int>{0}));
}

TEST(Effects, NoteDelayZeroIsNoDelay) {
    Harness h;
    std::vector<int> volumes = perTick(h, song({note(C4, 1, 0x20), note(C4 + 2, 1, 0x30, 0xE, 0xD0)}), 7, volume);
    EXPECT_EQ(volumes[6], 32);
    EXPECT_EQ(h.channel(0).period, 4608 - 2 * 64);
    EXPECT_EQ(strikes(song({note(C4, 1, 0x20), note(C4 + 2, 1, 0x30, 0xE, 0xD0)}), 7), (std::vector<int>{0, 6}));
}

// While the delay runs the old note lives on: its envelope and the row's volume-column slide
// carry on, and after the note's tick the slide acts on the new note.
TEST(Effects, TheOldNoteLivesThroughANoteDelay) {
    XmSong s = song({note(C4, 1, 0x30), note(C4 + 2, 0, 0x62, 0xE, 0xD3)});
    Harness slide;
    std::vector<int> volumes = perTick(slide, s, 12, volume);
    EXPECT_EQ(std::vector<int>(volumes.begin() + 6, volumes.end()), (std::vector<int>{32, 30, 28, 26, 24, 22}));

    s.instruments[0].volume.points = {{0, 64}, {40, 0}};
    s.instruments[0].volume.type = 1;
    Harness envelope;
    std::vector<int> voiceVolumes = perTick(envelope, s, 9, [](Harness& x) { return x.channel(0).voice->volume; });
    EXPECT_GT(voiceVolumes[6], voiceVolumes[7]);
    EXPECT_GT(voiceVolumes[7], voiceVolumes[8]);
}

TEST(Effects, SampleOffset) {
    Harness h;
    h.cue(song({note(C4, 1, 0, 0x9, 0x02)}));
    h.tick();
    EXPECT_EQ(h.voice(0).positionInt, 512u);
}

// An offset past the sample's end stops the note: the old sound fades out, nothing new starts,
// and a later portamento finds nothing to slide.
TEST(Effects, SampleOffsetPastTheEndStopsTheNote) {
    Harness h;
    h.cue(song({note(C4), note(C4 + 2, 1, 0, 0x9, 0x10), note(C4, 0, 0, 0x3, 0x10)}, 2));
    h.ticks(2);
    Voice& old = *h.channel(0).voice;
    h.tick();
    EXPECT_EQ(old.targetLeft, 0);
    EXPECT_EQ(h.channel(0).voice->sample, nullptr);
    h.ticks(3);
    EXPECT_EQ(h.channel(0).voice->sample, nullptr);

    // Without a note the offset leaves the playing voice alone.
    Harness alone;
    alone.cue(song({note(C4), effect(0x9, 0x10)}, 1));
    alone.tick();
    std::vector<float> mix(1000);
    mixVoices(alone.player.state(), mix.data(), 500);
    uint32_t position = alone.channel(0).voice->positionInt;
    alone.tick();
    EXPECT_EQ(alone.channel(0).voice->positionInt, position);
}

// An offset acts only on a note struck in its own cell, and beside a glide not even its value is
// kept.
TEST(Effects, SampleOffsetActsOnlyOnItsOwnNote) {
    Harness glide;
    glide.cue(song({note(C4, 1, 0, 0x9, 0x02), Cell{0, 0, 0xF1, 0x9, 0x10}, note(C4, 1, 0, 0x9, 0x00)}));
    glide.ticks(13);
    EXPECT_NE(glide.channel(0).voice->sample, nullptr);
    EXPECT_EQ(glide.channel(0).voice->positionInt, 512u);

    Harness waiting;
    waiting.cue(song({note(C4), effect(0x9, 0x02), note(C4)}));
    waiting.ticks(13);
    EXPECT_EQ(waiting.channel(0).voice->positionInt, 0u);
}

// With both 3xx and a column Fy the column's speed wins and both glide on every tick.
TEST(Effects, ColumnGlideAndTonePortamentoTogether) {
    Harness h;
    std::vector<int> periods = perTick(h, song({note(C4), note(C4 + 12, 0, 0xF1, 0x3, 0x01)}), 9, period);
    EXPECT_EQ((std::vector<int>{periods[6], periods[7], periods[8]}), (std::vector<int>{4608, 4480, 4352}));
}

// Fy with a note glides from the sounding pitch, at a speed kept with 3xx's.
TEST(Effects, VolumeColumnTonePortamentoGlides) {
    Harness h;
    EXPECT_EQ(perTick(h, song({note(C4), note(C4 + 12, 0, 0xF2)}), 12, period),
              (std::vector<int>{4608, 4608, 4608, 4608, 4608, 4608, 4608, 4480, 4352, 4224, 4096, 3968}));
    EXPECT_EQ(strikes(song({note(C4), note(C4 + 12, 0, 0xF2)}), 12), (std::vector<int>{0}));
    Harness shared;
    std::vector<int> periods =
        perTick(shared, song({note(C4), note(C4 + 12, 0, 0, 0x3, 0x08), note(C4, 0, 0xF0)}), 14, period);
    EXPECT_EQ(periods[13] - periods[12], 32);
}

TEST(Effects, JumpsAndBreaks) {
    struct Case {
        const char* name;
        Cell first, second;
        int nextOrder, nextRow;
    };
    const Case cases[] = {
        {"B then D", effect(0xB, 2), effect(0xD, 0x05), 2, 5},
        {"D then B", effect(0xD, 0x05), effect(0xB, 2), 2, 0},
        {"B past the song", effect(0xB, 9), Cell{}, 0, 0},
        {"D70", effect(0xD, 0x70), Cell{}, 1, 0},
    };
    for (const Case& c : cases) {
        XmSong s = song({}, 6, 2);
        s.order = {0, 0, 0};
        s.cell(0, 0, 0, c.first).cell(0, 0, 1, c.second);
        Harness h;
        Module& m = h.cue(s);
        h.tick();
        EXPECT_EQ(m.nextOrder, c.nextOrder) << c.name;
        EXPECT_EQ(m.nextRow, c.nextRow) << c.name;
    }
}

TEST(Effects, PatternLoopPlaysTheMarkedRowsFourTimes) {
    Harness h;
    Module& m = h.cue(song({effect(0xE, 0x60), Cell{}, effect(0xE, 0x63)}, 1));
    std::vector<int> rows;
    for (int t = 0; t < 13; ++t) {
        h.tick();
        rows.push_back(m.rowInPlay);
    }
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 3}));
}

// A loop's jump back also marks the row the next pattern starts at: when the pattern runs off its
// end, and at once after a pattern break earlier in the row; a position jump earlier in the row
// keeps its row 0, and a break after the loop keeps its own row.
TEST(Effects, PatternLoopSetsTheNextPatternsFirstRow) {
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, Cell>> cells;  // row, channel, cell
        int firstRow;
    };
    const Case cases[] = {
        {"loop alone", {{1, 0, effect(0xE, 0x60)}, {3, 0, effect(0xE, 0x61)}}, 1},
        {"break, then the loop", {{1, 1, effect(0xE, 0x60)}, {4, 0, effect(0xD, 0x05)}, {4, 1, effect(0xE, 0x61)}}, 1},
        {"jump, then the loop", {{1, 1, effect(0xE, 0x60)}, {4, 0, effect(0xB, 0x01)}, {4, 1, effect(0xE, 0x61)}}, 0},
        {"the loop, then a break",
         {{1, 0, effect(0xE, 0x60)}, {4, 0, effect(0xE, 0x61)}, {4, 1, effect(0xD, 0x05)}},
         5},
    };
    for (const Case& c : cases) {
        XmSong s = song({}, 1, 2);
        s.patterns.resize(2);
        s.patterns[0].rows = 8;
        s.order = {0, 1};
        for (const auto& [r, channel, cell] : c.cells) s.cell(0, r, channel, cell);
        Harness h;
        Module& m = h.cue(s);
        for (int t = 0; t < 64 && m.orderPosition == 0; ++t) h.tick();
        EXPECT_EQ(m.orderPosition, 1) << c.name;
        EXPECT_EQ(m.rowInPlay, c.firstRow) << c.name;
    }
}

TEST(Effects, SpeedTempoAndPatternDelay) {
    Harness zero;
    Module& m = zero.cue(song({effect(0xF, 0x00)}));
    zero.ticks(2);
    EXPECT_EQ(m.rowInPlay, 1);  // F00: every tick a row

    Harness tempo;
    Module& t = tempo.cue(song({effect(0xF, 0x50)}));
    tempo.tick();
    EXPECT_EQ(t.framesPerTick, 44100 * 5 / 160);

    Harness delay;
    Module& d = delay.cue(song({effect(0xE, 0xE2)}));
    delay.ticks(18);
    EXPECT_EQ(d.rowInPlay, 0);
    delay.tick();
    EXPECT_EQ(d.rowInPlay, 1);
}

TEST(Effects, GlobalVolume) {
    Harness set, slide;
    Module& m = set.cue(song({note(C4, 1, 0, 16, 0x20)}));
    set.tick();
    EXPECT_EQ(m.globalVolume, 32);
    EXPECT_EQ(set.voice(0).volume, 63);
    Module& s = slide.cue(song({note(C4, 1, 0, 17, 0x05)}));
    slide.ticks(3);
    EXPECT_EQ(s.globalVolume, 54);
}

TEST(Effects, Panning) {
    struct Case {
        const char* name;
        Cell cell;
        int ticks, panning;
    };
    const Case cases[] = {
        {"8xx", note(C4, 1, 0, 0x8, 0x40), 1, 0x40},
        {"E8y", note(C4, 1, 0, 0xE, 0x83), 1, 0x30},
        {"Pxy up, capped", note(C4, 1, 0, 25, 0xF0), 6, 203},
        {"Pxy down", note(C4, 1, 0xC1, 25, 0x04), 6, 0},
        {"column Cy", note(C4, 1, 0xC4), 1, 64},
        {"column Dy on every tick, no floor", note(C4, 1, 0xD2), 3, 122},
    };
    for (const Case& c : cases) {
        Harness h;
        EXPECT_EQ(perTick(h, song({c.cell}), c.ticks, [](Harness& x) { return x.channel(0).panning; }).back(),
                  c.panning)
            << c.name;
    }
    Harness h;
    perTick(h, song({note(C4, 1, 0, 0x8, 0x00)}), 1, volume);
    EXPECT_EQ(h.voice(0).targetLeft, 127);
    EXPECT_EQ(h.voice(0).targetRight, 0);
}

TEST(Effects, FinePortamentos) {
    struct Case {
        Cell cell;
        int period;
    };
    for (Case c : {Case{note(C4, 1, 0, 0xE, 0x12), 4600}, Case{note(C4, 1, 0, 0xE, 0x22), 4616},
                   Case{note(C4, 1, 0, 33, 0x13), 4605}, Case{note(C4, 1, 0, 33, 0x23), 4611},
                   Case{note(C4, 1, 0, 33, 0x33), 4608}}) {
        Harness h;
        EXPECT_EQ(perTick(h, song({c.cell}), 2, period).back(), c.period);
    }
}

TEST(Effects, EnvelopePositionJumpsIntoTheVolumeEnvelope) {
    XmSong s = song({note(C4, 1, 0, 21, 6)});
    s.instruments[0].volume.points = {{0, 64}, {4, 32}, {12, 0}};
    s.instruments[0].volume.type = 1;
    Harness h;
    h.cue(s);
    h.tick();
    const EnvelopeState& e = h.channel(0).volumeEnvelope;
    EXPECT_EQ(e.pointIndex, 2);
    EXPECT_EQ(e.tick, 6);
    EXPECT_EQ(e.value, 24);
    h.tick();
    EXPECT_EQ(e.value, 20);
}

}  // namespace
