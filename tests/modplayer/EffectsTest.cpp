#include "modplayer/Mixer.h"
#include "tests/modplayer/Harness.h"

#include <functional>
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

TEST(Effects, TremoloAndTremor) {
    Harness tremolo, tremor;
    // Speed 8, depth 8, volume 32: the sine at positions 0, 8, 16, 24.
    EXPECT_EQ(perTick(tremolo, song({note(C4, 1, 0x30, 0x7, 0x88)}), 5, volumeDelta),
              (std::vector<int>{0, 0, 22, 31, 22}));
    EXPECT_EQ(perTick(tremor, song({note(C4, 1, 0, 29, 0x11)}), 6, volumeDelta),
              (std::vector<int>{0, 0, -64, -64, 0, 0}));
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
        EXPECT_EQ(perTick(h, s, 2, volume).back(), c.to) << c.action;
    }
}

TEST(Effects, RetriggersFollowTheirInterval) {
    Harness never, third, e9;
    EXPECT_EQ(perTick(never, song({note(C4, 1, 0, 27, 0x80)}), 6, triggered), (std::vector<int>{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(perTick(third, song({note(C4, 1, 0, 27, 0x83)}), 6, triggered), (std::vector<int>{1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(perTick(third, song({note(C4, 1, 0, 27, 0x83)}), 6, volume), (std::vector<int>(6, 64)));
    EXPECT_EQ(perTick(e9, song({note(C4, 1, 0, 0xE, 0x92)}), 6, triggered), (std::vector<int>{1, 0, 1, 0, 1, 0}));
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

TEST(Effects, SampleOffset) {
    Harness h;
    h.cue(song({note(C4, 1, 0, 0x9, 0x02)}));
    h.tick();
    EXPECT_EQ(h.voice(0).positionInt, 512u);

    // Past the sample's end: no new note, the voice goes back to the start of its sound.
    Harness past;
    past.cue(song({note(C4), note(C4, 1, 0, 0x9, 0x10)}, 1));
    past.tick();
    std::vector<float> mix(1000);
    mixVoices(past.player.state(), mix.data(), 500);
    Voice& voice = *past.channel(0).voice;
    int current = voice.currentLeft;
    ASSERT_GT(voice.positionInt, 0u);
    past.tick();
    EXPECT_EQ(past.channel(0).voice, &voice);
    EXPECT_EQ(voice.positionInt, 0u);
    EXPECT_EQ(voice.currentLeft, current);
}

// A restart plays forward from the start, also on a ping-pong voice that was moving backward.
TEST(Effects, SampleOffsetPastTheEndRestartsAPingPongVoiceForward) {
    XmSong s = song({note(C4), effect(0x9, 0x10)}, 1);
    s.instruments[0] = simpleInstrument(toneSample(64, 2, 0, 64));
    Harness h;
    h.cue(s);
    h.tick();
    std::vector<float> mix(1000);
    mixVoices(h.player.state(), mix.data(), 500);
    Voice& voice = *h.channel(0).voice;
    ASSERT_EQ(voice.direction, VOICE_BACKWARD);
    h.tick();
    EXPECT_EQ(voice.direction, VOICE_FORWARD);
    mixVoices(h.player.state(), mix.data(), 100);  // about 19 samples at C-4
    EXPECT_EQ(voice.direction, VOICE_FORWARD);
    EXPECT_GT(voice.positionInt, 15u);
    EXPECT_LT(voice.positionInt, 25u);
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
