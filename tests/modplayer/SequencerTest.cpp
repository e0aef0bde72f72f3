#include "modplayer/Sequencer.h"
#include "tests/modplayer/Harness.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace {

XmSong songWith(int channels = 1, uint16_t speed = 6) {
    XmSong song;
    song.channels = uint16_t(channels);
    song.speed = speed;
    song.instruments.push_back(simpleInstrument(toneSample()));
    song.patterns.resize(1);
    return song;
}

TEST(Sequencer, TicksAndRowsFallAtExactFrames) {
    Harness h;
    Module& m = h.cue(songWith());
    EXPECT_EQ(m.framesPerTick, 882);
    for (int block = 0; block < 5; ++block) h.player.fillBlock();
    EXPECT_EQ(m.row, 0);  // 4420 frames: still the first row of 5292
    h.player.fillBlock();
    EXPECT_EQ(m.row, 1);  // the seventh tick ran at frame 5292
    EXPECT_EQ(m.framesLeftInTick, 882 - (6 * 884 - 5292));
}

TEST(Sequencer, SongRunsThroughTheOrderAndContinuesAtTheRestartPosition) {
    XmSong song = songWith(1, 1);
    song.patterns.resize(2);
    song.patterns[1].rows = 3;
    song.order = {0, 1, 0};
    song.restart = 1;
    Harness h;
    Module& m = h.cue(song);
    std::vector<std::pair<int, int>> visited;
    for (int t = 0; t < 64 + 3 + 64 + 3 + 1; ++t) {
        h.tick();
        if (m.row == 0) visited.push_back({m.orderPosition, m.row});
    }
    EXPECT_EQ(visited, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {1, 0}, {2, 0}}));
}

TEST(Sequencer, NotePeriods) {
    struct Case {
        uint16_t flags;
        int note, finetune, period;
    };
    Harness h;
    for (Case c : {Case{1, 48, 0, 4608}, Case{1, 48, -128, 4672}, Case{1, 48, 127, 4545}, Case{1, 0, 0, 7680},
                   Case{0, 48, 0, 1712}, Case{0, 0, 0, 27392}, Case{0, 60, 0, 856}, Case{0, 48, 64, 1664},
                   Case{0, 48, -64, 1762}}) {
        Module m;
        m.flags = c.flags;
        EXPECT_EQ(notePeriod(m, c.note, c.finetune), c.period) << c.flags << " " << c.note << " " << c.finetune;
    }
}

TEST(Sequencer, CFourPlaysAt8363HzLinearAnd8362HzAmiga) {
    for (uint16_t flags : {1, 0}) {
        XmSong song = songWith();
        song.flags = flags;
        song.cell(0, 0, 0, note(C4));
        Harness h;
        h.cue(song);
        h.tick();
        uint64_t frequency = flags ? 8363 : 8362;
        EXPECT_EQ(h.channel(0).period, flags ? 4608 : 1712);
        EXPECT_EQ(h.voice(0).stepInt, 0u);
        EXPECT_EQ(h.voice(0).stepFrac, uint32_t((frequency << 32) / 44100));
    }
}

// Vibrato moves the delta and brings it back, portamento moves the period, a new note moves the
// channel to the partner voice: on every tick the voice's step is the one its pitch gives.
TEST(Sequencer, TheStepFollowsEveryChangeOfPitch) {
    XmSong song = songWith();
    song.flags = 1;
    song.cell(0, 0, 0, note(C4, 1, 0, 4, 0x8F));
    song.cell(0, 1, 0, effect(1, 0x10));
    song.cell(0, 2, 0, note(C4 + 12));
    song.cell(0, 3, 0, effect(4, 0x8F));
    Harness h;
    h.cue(song);
    std::set<int> pitches;
    for (int t = 0; t < 4 * 6; ++t) {
        h.tick();
        const Channel& c = h.channel(0);
        float exponent = float(4608 - c.period + c.periodDelta) * (1.0f / 768.0f);
        auto frequency = uint64_t(8363.0 * std::pow(2.0, double(exponent)));
        pitches.insert(c.period - c.periodDelta);
        EXPECT_EQ(c.voice->stepInt, uint32_t(frequency / 44100)) << "tick " << t;
        EXPECT_EQ(c.voice->stepFrac, uint32_t(((frequency % 44100) << 32) / 44100)) << "tick " << t;
    }
    EXPECT_GE(pitches.size(), 10u);  // the pitch did change, many times
}

TEST(Sequencer, FullVolumeAndCentrePanningGiveTargets63And63) {
    XmSong song = songWith();
    song.cell(0, 0, 0, note(C4));
    Harness h;
    h.cue(song);
    h.tick();
    EXPECT_EQ(h.voice(0).volume, 127);
    EXPECT_EQ(h.voice(0).targetLeft, 63);
    EXPECT_EQ(h.voice(0).targetRight, 63);
}

TEST(Sequencer, ANoteOnASoundingVoiceMovesToThePartnerAndBack) {
    XmSong song = songWith(2, 1);
    song.cell(0, 0, 1, note(C4)).cell(0, 1, 1, note(C4)).cell(0, 2, 1, note(C4));
    Harness h;
    h.cue(song);
    h.tick();
    EXPECT_EQ(h.channel(1).voice, &h.voice(1));
    h.tick();
    EXPECT_EQ(h.channel(1).voice, &h.voice(33));
    EXPECT_EQ(h.voice(33).index, 33);
    EXPECT_NE(h.voice(1).sample, nullptr);  // the old sound goes on, fading out
    EXPECT_EQ(h.voice(1).targetLeft, 0);
    EXPECT_EQ(h.voice(1).targetRight, 0);
    EXPECT_EQ(h.voice(1).volume, 0);
    EXPECT_EQ(h.voice(33).rampFramesLeft, 0);
    EXPECT_EQ(h.voice(33).currentLeft, 0);  // the new one fades in
    h.tick();
    EXPECT_EQ(h.channel(1).voice, &h.voice(1));
}

TEST(Sequencer, AnInstrumentBeyondTheModulesSilencesTheChannel) {
    XmSong song = songWith(1, 1);
    song.cell(0, 0, 0, note(C4)).cell(0, 1, 0, note(C4, 9));
    Harness h;
    Module& m = h.cue(song);
    h.ticks(2);
    EXPECT_EQ(h.channel(0).voice, &h.voice(32));
    EXPECT_EQ(h.voice(32).sample, &m.emptySample);
    EXPECT_EQ(h.voice(0).targetLeft, 0);
    h.player.fillBlock();
    EXPECT_EQ(h.voice(32).sample, nullptr);
}

TEST(Sequencer, KeyOffWithoutEnvelopeCutsAtOnce) {
    XmSong song = songWith(1, 1);
    song.cell(0, 0, 0, note(C4)).cell(0, 1, 0, note(97, 0));
    Harness h;
    h.cue(song);
    h.tick();
    EXPECT_EQ(h.voice(0).volume, 127);
    h.tick();
    EXPECT_EQ(h.channel(0).keyOff, 1);
    EXPECT_EQ(h.voice(0).volume, 0);
    EXPECT_EQ(h.voice(0).targetLeft, 0);
}

TEST(Sequencer, KeyOffReleasesTheSustainPointAndStartsTheFadeout) {
    XmSong song = songWith(1, 1);
    XmInstrument& ins = song.instruments[0];
    ins.volume.points = {{0, 64}, {2, 48}, {6, 0}};
    ins.volume.type = 3;
    ins.volume.sustain = 1;
    ins.fadeout = 100;
    song.cell(0, 0, 0, note(C4)).cell(0, 10, 0, effect(20, 0));  // K00
    Harness h;
    h.cue(song);
    h.ticks(10);
    EXPECT_EQ(h.channel(0).volumeEnvelope.value, 48);  // holding at the sustain point
    EXPECT_EQ(h.channel(0).fadeoutVolume, 65536);
    h.tick();
    EXPECT_EQ(h.channel(0).keyOff, 1);
    EXPECT_EQ(h.channel(0).volumeEnvelope.value, 48);
    EXPECT_EQ(h.channel(0).fadeoutVolume, 65536 - 200);
    h.ticks(2);
    EXPECT_EQ(h.channel(0).volumeEnvelope.value, 24);
    EXPECT_EQ(h.channel(0).fadeoutVolume, 65536 - 600);
}

// A key off on a note without an envelope sets the volume to 0 before the cell's instrument
// number, volume column volume or Cxx act: the note goes on at the volume the cell sets and fades
// out.
TEST(Sequencer, KeyOffWithAVolumeFadesInsteadOfCutting) {
    struct Case {
        const char* name;
        Cell keyOff;
        int volume;
        bool sounds;
    };
    const Case cases[] = {
        {"instrument", note(97, 1), 64, true},
        {"volume column", note(97, 0, 0x30), 32, true},
        {"Cxx", Cell{97, 0, 0, 0xC, 0x20}, 32, true},
        {"alone", note(97, 0), 0, false},
    };
    for (const Case& c : cases) {
        XmSong song = songWith(1, 1);
        song.instruments[0].fadeout = 0x400;
        song.cell(0, 0, 0, note(C4, 1, 0x20)).cell(0, 1, 0, c.keyOff);
        Harness h;
        h.cue(song);
        h.ticks(2);
        EXPECT_EQ(h.channel(0).keyOff, 1) << c.name;
        EXPECT_EQ(h.channel(0).fadeoutVolume, 65536 - 0x800) << c.name;
        EXPECT_EQ(h.channel(0).volume, c.volume) << c.name;
        EXPECT_EQ(h.voice(0).volume > 0, c.sounds) << c.name;
    }
}

// Without an envelope a key off sets the volume to 0 but lets the note run: its fadeout goes on,
// and a later volume slide is heard again, scaled by the fadeout.
TEST(Sequencer, KeyOffWithoutEnvelopeLetsTheNoteRunOn) {
    XmSong song = songWith();
    song.instruments[0].fadeout = 0x100;
    song.cell(0, 0, 0, note(C4)).cell(0, 1, 0, note(97, 0)).cell(0, 2, 0, effect(0xA, 0x80));
    Harness h;
    h.cue(song);
    h.ticks(7);
    EXPECT_EQ(h.channel(0).volume, 0);
    EXPECT_EQ(h.voice(0).volume, 0);
    h.ticks(7);
    EXPECT_EQ(h.channel(0).volume, 8);
    EXPECT_EQ(h.channel(0).fadeoutVolume, 65536 - 8 * 0x200);
    EXPECT_EQ(h.voice(0).volume, int(8.0 * (65536 - 8 * 0x200) * 255 / (1 << 23)));
}

// Kxx releases the key on tick xx of its row: the note beside it plays first, and an xx past the
// row never releases.
TEST(Sequencer, AKeyOffEffectReleasesOnItsTick) {
    struct Case {
        uint8_t tick;
        std::vector<int> released;  // keyOff after ticks 6 to 11
    };
    for (const Case& c : {Case{3, {0, 0, 0, 1, 1, 1}}, Case{7, {0, 0, 0, 0, 0, 0}}}) {
        XmSong song = songWith();
        song.cell(0, 0, 0, note(C4)).cell(0, 1, 0, note(C4 + 2, 1, 0, 20, c.tick));
        Harness h;
        h.cue(song);
        h.ticks(6);
        Voice* first = h.channel(0).voice;
        std::vector<int> released;
        for (int t = 6; t < 12; ++t) {
            h.tick();
            released.push_back(h.channel(0).keyOff);
        }
        EXPECT_EQ(released, c.released) << int(c.tick);
        EXPECT_NE(h.channel(0).voice, first) << int(c.tick);  // the note beside it was struck
        EXPECT_EQ(h.channel(0).period, 4608 - 2 * 64) << int(c.tick);
        EXPECT_EQ(h.voice(32).volume == 0, c.tick == 3) << int(c.tick);
    }
}

// An instrument number without a note resets the volume from the sample playing and restarts that
// instrument's envelope; the next note plays the new instrument.
TEST(Sequencer, AnInstrumentAloneWaitsForTheNextNote) {
    XmSong song = songWith();
    song.instruments[0].samples[0].volume = 48;
    song.instruments[0].volume.points = {{0, 64}, {8, 0}};
    song.instruments[0].volume.type = 1;
    song.instruments.push_back(simpleInstrument(toneSample()));
    song.instruments[1].samples[0].volume = 32;
    song.cell(0, 0, 0, note(C4)).cell(0, 1, 0, note(0, 2)).cell(0, 2, 0, note(C4 + 2, 0));
    Harness h;
    Module& m = h.cue(song);
    h.ticks(7);
    EXPECT_EQ(h.channel(0).volume, 48);
    EXPECT_EQ(h.channel(0).volumeEnvelope.value, 64);
    EXPECT_EQ(h.channel(0).voice->sample, m.instruments[0].samples[0]);
    h.ticks(6);
    EXPECT_EQ(h.channel(0).voice->sample, m.instruments[1].samples[0]);
    EXPECT_EQ(h.channel(0).volume, 48);
    EXPECT_EQ(h.channel(0).volumeEnvelope.value, 64);  // the new instrument has no envelope
}

// With an envelope, a key off next to an instrument number neither restarts the envelope nor the
// fadeout.
TEST(Sequencer, KeyOffWithAnInstrumentKeepsTheEnvelopeAndFadeoutRunning) {
    XmSong song = songWith(1, 1);
    XmInstrument& ins = song.instruments[0];
    ins.volume.points = {{0, 64}, {2, 48}, {40, 0}};
    ins.volume.type = 3;
    ins.volume.sustain = 1;
    ins.fadeout = 100;
    song.cell(0, 0, 0, note(C4)).cell(0, 4, 0, note(97, 0)).cell(0, 8, 0, note(97, 1));
    Harness h;
    h.cue(song);
    h.ticks(9);
    EXPECT_EQ(h.channel(0).fadeoutVolume, 65536 - 5 * 200);
    EXPECT_GT(h.channel(0).volumeEnvelope.tick, 2);  // a restarted envelope would stand at tick 1
}

TEST(Sequencer, AKeyOffEffectNextToANotePlaysNoNewNote) {
    XmSong song = songWith(1, 1);
    song.cell(0, 0, 0, note(C4)).cell(0, 1, 0, note(C4 + 2, 1, 0, 20, 0));
    Harness h;
    h.cue(song);
    h.tick();
    Voice* voice = h.channel(0).voice;
    h.tick();
    EXPECT_EQ(h.channel(0).updateFlags & UPDATE_TRIGGER, 0);
    EXPECT_EQ(h.channel(0).voice, voice);
    EXPECT_EQ(h.channel(0).period, 4608);
    EXPECT_EQ(h.channel(0).keyOff, 1);
}

// Points that share a tick, or come back to an earlier one, are a step: the envelope goes on to
// the next point at once and still reaches its sustain, loop and end.
TEST(Sequencer, EnvelopesInterpolateStepLoopAndEnd) {
    struct Case {
        std::vector<std::pair<uint16_t, uint16_t>> points;
        uint8_t type, loopStart, loopEnd;
        std::vector<int> values;
        uint8_t sustain = 0;
    };
    const std::vector<std::pair<uint16_t, uint16_t>> step = {{0, 64}, {2, 0}, {2, 48}, {4, 16}};
    for (const Case& c : {Case{{{0, 64}, {4, 0}}, 1, 0, 0, {64, 48, 32, 16, 0, 0}},
                          Case{{{0, 64}, {2, 0}, {4, 32}}, 5, 1, 2, {64, 32, 0, 16, 0, 16, 0}},
                          Case{step, 1, 0, 0, {64, 32, 48, 32, 16, 16}}, Case{step, 3, 0, 0, {64, 32, 48, 48, 48}, 2},
                          Case{step, 5, 2, 3, {64, 32, 48, 32, 48, 32, 48}},
                          Case{{{0, 64}, {2, 0}, {1, 32}}, 1, 0, 0, {64, 32, 32, 32}}}) {
        XmSong song = songWith();
        song.instruments[0].volume.points = c.points;
        song.instruments[0].volume.type = c.type;
        song.instruments[0].volume.sustain = c.sustain;
        song.instruments[0].volume.loopStart = c.loopStart;
        song.instruments[0].volume.loopEnd = c.loopEnd;
        song.cell(0, 0, 0, note(C4));
        Harness h;
        h.cue(song);
        std::vector<int> values;
        for (size_t t = 0; t < c.values.size(); ++t) {
            h.tick();
            values.push_back(h.channel(0).volumeEnvelope.value);
        }
        EXPECT_EQ(values, c.values);
    }
}

TEST(Sequencer, AutoVibratoFollowsWaveformDepthAndSweep) {
    struct Case {
        uint8_t type, sweep;
        std::vector<int> deltas;
    };
    for (const Case& c : {Case{1, 0, {8, 8, -8, -8, 8}}, Case{1, 2, {0, 4, -8, -8, 8}}, Case{0, 0, {0, 7, 0, -8, 0}}}) {
        XmSong song = songWith();
        XmInstrument& ins = song.instruments[0];
        ins.vibratoType = c.type;
        ins.vibratoSweep = c.sweep;
        ins.vibratoDepth = 8;
        ins.vibratoRate = 64;
        song.cell(0, 0, 0, note(C4));
        Harness h;
        h.cue(song);
        std::vector<int> deltas;
        for (size_t t = 0; t < c.deltas.size(); ++t) {
            h.tick();
            deltas.push_back(h.channel(0).periodDelta);
        }
        EXPECT_EQ(deltas, c.deltas) << int(c.type) << " " << int(c.sweep);
    }
}

// A break into a shorter pattern, or a pattern of no rows, plays row 0.
TEST(SequencerHardening, RowsPastThePatternEndPlayRowZero) {
    XmSong song = songWith(1, 1);
    song.patterns.resize(3);
    song.patterns[1].rows = 4;
    song.patterns[2].rows = 0;
    song.order = {0, 1, 2, 0};
    song.cell(0, 0, 0, effect(0xD, 0x40));  // row 40 of a pattern of 4
    Harness h;
    Module& m = h.cue(song);
    h.ticks(2);
    EXPECT_EQ(m.orderPosition, 1);
    EXPECT_EQ(m.row, 0);
    h.ticks(4);
    EXPECT_EQ(m.orderPosition, 2);
    EXPECT_EQ(m.row, 0);
    h.tick();
    EXPECT_EQ(m.orderPosition, 3);
}

// A loop mark in a row whose earlier channel loops back marks that row, not the row before it.
TEST(SequencerHardening, ALoopMarkBesideALoopJumpStaysInThePattern) {
    XmSong song = songWith(2, 1);
    song.patterns.resize(2);
    song.patterns[0].rows = 4;
    song.order = {0, 1};
    song.cell(0, 0, 0, effect(0xE, 0x60)).cell(0, 2, 0, effect(0xE, 0x61));
    song.cell(0, 1, 1, effect(0xE, 0x61)).cell(0, 2, 1, effect(0xE, 0x60));
    Harness h;
    Module& m = h.cue(song);
    for (int t = 0; t < 64 && m.orderPosition == 0; ++t) {
        h.tick();
        EXPECT_GE(m.rowInPlay, 0);
    }
    EXPECT_EQ(m.orderPosition, 1);
}

TEST(SequencerHardening, TempoZeroStillAdvances) {
    XmSong song = songWith();
    song.bpm = 0;
    Harness h;
    Module& m = h.cue(song);
    EXPECT_GE(m.framesPerTick, 1);
    setTempo(m, h.player.state(), 100000);
    EXPECT_EQ(m.framesPerTick, 1);
}

TEST(SequencerHardening, ExtremePeriodsKeepTheStepBelow256Samples) {
    XmSong song = songWith(1, 1);
    song.instruments[0].samples[0].relativeNote = 127;
    song.cell(0, 0, 0, note(96, 1, 0, 0xE, 0x1F));  // the highest note, then fine slides up
    for (int r = 1; r < 64; ++r) song.cell(0, r, 0, effect(0xE, 0x1F));
    Harness h;
    h.cue(song);
    for (int t = 0; t < 64; ++t) {
        h.tick();
        EXPECT_LT(h.channel(0).voice->stepInt, 256u);
    }
    for (int block = 0; block < 10; ++block) h.player.fillBlock();
}

}  // namespace
