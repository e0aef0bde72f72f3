/*
 * Checks how the bytes of an XM file become a module. Tests describe a song, build its bytes,
 * sometimes damage them, load them through the in-memory files and compare the module with values
 * worked out by hand. The XmLoader tests cover decoding and outright rejection; the
 * XmLoaderHardening tests supply counts, loops and lengths that do not fit and expect them to be
 * clamped. Some also cue the module and fill blocks, because a bad value may show only once it is
 * played.
 */
#include "tests/modplayer/Harness.h"

#include <gtest/gtest.h>

namespace {

// The smallest useful song: one instrument with one sample, struck in pattern 0, row 0, channel 0.
// Tests change the returned copy before building it.
XmSong oneNoteSong() {
    XmSong song;
    song.instruments.push_back(simpleInstrument(toneSample()));
    song.cell(0, 0, 0, note(C4));
    return song;
}

TEST(XmLoader, RejectsAFileWhoseIdDiffersInAnyByte) {
    // First, middle and last byte of the 17-byte id. Flipping bit 0x20 changes only the case of a
    // letter, so a comparison that ignored case would fail here.
    for (size_t position : {0u, 9u, 16u}) {
        Harness h;
        std::vector<uint8_t> bytes = buildXm(oneNoteSong());
        bytes[position] ^= 0x20;
        EXPECT_EQ(h.loadBytes(bytes), nullptr) << "byte " << position;
        // A rejected file must be closed as well, not just reported as null.
        EXPECT_EQ(memoryFiles::openFiles(), 0);
    }
}

TEST(XmLoader, AMissingFileGivesNoModuleAndLeavesTheOutputAlone) {
    Harness h;
    Module* playing = h.load(oneNoteSong());
    ASSERT_TRUE(h.player.playModule(playing));
    // Calls the player directly, because the harness's own load would first free the module that
    // is playing.
    EXPECT_EQ(h.player.loadModule("absent.xm"), nullptr);
    EXPECT_TRUE(h.player.output().streaming());
}

TEST(XmLoader, ReadsTheHeader) {
    XmSong song;
    song.channels = 3;
    song.instruments.push_back(simpleInstrument(toneSample()));
    song.cell(0, 0, 2, note(C4));
    song.flags = 0;
    song.speed = 4;
    song.bpm = 150;
    song.order = {0, 0, 0};
    // The last valid index of a three-entry order, so it must come through unclamped.
    song.restart = 2;
    Harness h;
    Module* m = h.load(song);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->songLength, 3);
    EXPECT_EQ(m->restartPosition, 2);
    EXPECT_EQ(m->channelCount, 3);
    EXPECT_EQ(m->flags, 0);
    EXPECT_EQ(m->defaultSpeed, 4);
    EXPECT_EQ(m->defaultBpm, 150);
    EXPECT_EQ(m->instrumentCount, 1);
    // The XM header has no field for this; the value comes from the loader.
    EXPECT_EQ(m->initialGlobalVolume, 64);
    EXPECT_NE(m->tickRoutine, nullptr);
}

TEST(XmLoader, DecodesPackedAndUnpackedCells) {
    XmSong song;
    song.channels = 2;
    XmPattern pattern;
    pattern.rows = 3;
    // A byte with bit 7 set is a mask: bits 0 to 4 say which of note, instrument, volume, effect
    // and parameter follow, and those left out read as 0. So 0x83 brings a note and an instrument,
    // and 0x88 only an effect. A byte without bit 7 is itself the note, with the other four fields
    // after it.
    pattern.raw = {
        0x80, 97, 2,    0x10, 0x0C, 0x20,              // row 0: an empty packed cell; an unpacked key off
        0x81, 98, 0x83, 254,  129,                     // row 1: notes that do not exist; an instrument above 128
        0x9F, 96, 128,  0x40, 0x0F, 0x03, 0x88, 0x0E,  // row 2: every field packed; effect only
    };
    song.patterns = {pattern, XmPattern{}};  // the packed size tells the second pattern apart
    song.patterns[1].rows = 7;
    song.order = {0, 1};
    Harness h;
    Module* m = h.load(song);
    ASSERT_NE(m, nullptr);
    auto cell = [&](int row, int c) { return m->cell(m->patterns[0], row, c); };
    auto fields = [](Cell c) { return std::vector<int>{c.note, c.instrument, c.volume, c.effect, c.parameter}; };
    EXPECT_EQ(fields(cell(0, 0)), (std::vector<int>{0, 0, 0, 0, 0}));
    // Key off is 97 in the file but 255 in the module.
    EXPECT_EQ(fields(cell(0, 1)), (std::vector<int>{255, 2, 0x10, 0x0C, 0x20}));
    EXPECT_EQ(fields(cell(1, 0)), (std::vector<int>{0, 0, 0, 0, 0}));
    // Notes 98 and 254 and instrument 129 become 0, while the next row holds the highest values
    // that are kept, 96 and 128.
    EXPECT_EQ(fields(cell(1, 1)), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(fields(cell(2, 0)), (std::vector<int>{96, 128, 0x40, 0x0F, 0x03}));
    EXPECT_EQ(fields(cell(2, 1)), (std::vector<int>{0, 0, 0, 0x0E, 0}));
    EXPECT_EQ(m->patterns[1].rows, 7);
    // A pattern without packed data keeps its row count but stores no cells.
    EXPECT_TRUE(m->patterns[1].cells.empty());
}

// The pattern data starts where the header says the header ends.
TEST(XmLoader, APatternHeaderLongerThanUsualIsSkippedByItsLength) {
    XmSong song = oneNoteSong();
    song.patterns.push_back(song.patterns[0]);
    song.patterns[0].headerPadding = 7;
    song.order = {0, 1};
    Harness h;
    Module* m = h.load(song);
    ASSERT_NE(m, nullptr);
    // If the 7 extra header bytes were not skipped, pattern 0 would be decoded from the wrong
    // offset and its note would not come out as C4.
    for (const Pattern& pattern : m->patterns) EXPECT_EQ(m->cell(pattern, 0, 0).note, C4);
}

TEST(XmLoader, OrderEntriesBeyondTheFilesPatternsGetEmptyPatterns) {
    XmSong song = oneNoteSong();
    song.patterns.resize(3);
    song.patterns[1].rows = 10;
    song.order = {0, 5};
    Harness h;
    Module* m = h.load(song);
    ASSERT_NE(m, nullptr);
    // The highest order entry is 5, so patterns 0 to 5 must exist. The file supplies 0 to 2, and
    // the loader adds 3 to 5 with 64 rows each.
    EXPECT_EQ(m->usedPatterns, 6);
    ASSERT_EQ(m->patternCount, 6);
    EXPECT_EQ(m->patterns[1].rows, 10);
    for (int p = 3; p < 6; ++p) EXPECT_EQ(m->patterns[size_t(p)].rows, 64);
}

TEST(XmLoader, DecodesSampleDataAndLoops) {
    XmSong song = oneNoteSong();
    XmSample eight;
    eight.pcm = {1, 2, 0};  // deltas 1, 1, -2
    XmSample sixteen;
    sixteen.sixteenBit = true;
    sixteen.pcm.assign(500, 0);
    // Lies beyond the loop end at 100 + 200 = 300, which shows that data after a loop is still
    // decoded.
    sixteen.pcm[499] = -300;
    sixteen.loopBits = 1;
    sixteen.loopStart = 100;
    sixteen.loopLength = 200;
    XmSample pingPong = toneSample(64, 3, 10, 20);  // type 3 is ping-pong
    XmSample emptyLoop = toneSample(64, 1, 10, 0);
    song.instruments = {XmInstrument{}};
    song.instruments[0].samples = {eight, sixteen, pingPong, emptyLoop};
    Harness h;
    Module* m = h.load(song);
    ASSERT_NE(m, nullptr);
    const Instrument& ins = m->instruments[0];
    ASSERT_EQ(ins.sampleCount, 4);
    const Sample& s8 = *ins.samples[0];
    EXPECT_EQ(s8.bits, 16);
    // 8-bit values are widened by a factor of 256: 1 becomes 256 and 2 becomes 512.
    EXPECT_EQ(std::vector<int16_t>(s8.data.begin(), s8.data.begin() + 3), (std::vector<int16_t>{256, 512, 0}));
    // Loop type 1 means no loop; the loop fields then span the whole sample, here 0 and 3.
    EXPECT_EQ(s8.loopType, 1);
    EXPECT_EQ(s8.loopStart, 0u);
    EXPECT_EQ(s8.loopLength, 3u);
    const Sample& s16 = *ins.samples[1];
    EXPECT_EQ(s16.length, 500u);
    EXPECT_EQ(s16.loopStart, 100u);
    EXPECT_EQ(s16.loopLength, 200u);
    EXPECT_EQ(s16.data[499], -300);
    // 500 samples plus 8 of padding at the end.
    EXPECT_EQ(s16.data.size(), 508u);
    const Sample& pp = *ins.samples[2];
    EXPECT_EQ(pp.loopType, 4);
    // The loop covers 10 to 29, so index 30 is the first one past it.
    EXPECT_EQ(pp.data[30], pp.data[29]);  // guard: the last sample of the loop again
    // A forward loop of length 0 is treated as no loop and gets the full 64 samples as its span.
    EXPECT_EQ(ins.samples[3]->loopType, 1);
    EXPECT_EQ(ins.samples[3]->loopLength, 64u);
    // Unused slots share the module's empty sample instead of being null, so a lookup in any of
    // the 16 slots yields a sample.
    for (int slot = 4; slot < 16; ++slot) EXPECT_EQ(ins.samples[size_t(slot)], &m->emptySample);
}

// The length is in bytes: a 16-bit sample of odd length leaves its last byte unplayed, and what
// follows it in the file is read from its right place.
TEST(XmLoader, ASixteenBitSampleOfOddByteLengthIsReadWhole) {
    XmSample odd;
    odd.sixteenBit = true;
    odd.oddByte = true;
    odd.pcm = {1000, -1000, 2000};
    odd.loopBits = 1;
    odd.loopStart = 1;
    odd.loopLength = 2;
    XmSong song = oneNoteSong();
    song.instruments = {XmInstrument{}, simpleInstrument(toneSample())};
    song.instruments[0].samples = {odd, toneSample(8)};
    Harness h;
    Module* m = h.load(song);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->instrumentCount, 2);
    const Sample& s16 = *m->instruments[0].samples[0];
    // Three samples take 6 bytes; the odd byte makes 7, and 7 / 2 rounds down to 3.
    EXPECT_EQ(s16.length, 3u);
    EXPECT_EQ(std::vector<int16_t>(s16.data.begin(), s16.data.begin() + 3), (std::vector<int16_t>{1000, -1000, 2000}));
    const std::vector<int16_t> tone = toneSample(8).pcm;
    const Sample& next = *m->instruments[0].samples[1];
    ASSERT_EQ(next.length, 8u);
    // Values are stored as deltas, so starting one byte off would spoil the running sum for the
    // samples that follow, not just one of them.
    for (size_t i = 0; i < tone.size(); ++i) EXPECT_EQ(next.data[i], int16_t(tone[i] * 256)) << i;
    const Instrument& later = m->instruments[1];
    ASSERT_EQ(later.sampleCount, 1);
    // This instrument lies behind all the sample data of the first, so it also depends on the odd
    // byte being skipped.
    EXPECT_EQ(later.samples[0]->length, 64u);
    EXPECT_EQ(later.samples[0]->data[5], int16_t(toneSample().pcm[5] * 256));
}

TEST(XmLoader, ForwardLoopGuardRepeatsTheLoopStart) {
    XmSong song;
    song.instruments.push_back(simpleInstrument(toneSample(64, 1, 8, 16)));
    Harness h;
    Module* m = h.load(song);
    ASSERT_NE(m, nullptr);
    const Sample& s = *m->instruments[0].samples[0];
    // Index 24 is 8 + 16, the first past the loop. It takes the value at the loop start, where a
    // ping-pong loop repeats its last sample instead.
    EXPECT_EQ(s.data[24], s.data[8]);
}

TEST(XmLoader, InstrumentHeaderAndDoubledFadeout) {
    XmSong song = oneNoteSong();
    XmInstrument& ins = song.instruments[0];
    // The instrument has a sample in slot 0 only. The map entry is kept as read, since slot 3
    // still points to the empty sample.
    ins.noteSample[10] = 3;
    ins.volume.points = {{0, 64}, {10, 32}, {20, 0}};
    ins.volume.type = 3;
    ins.volume.sustain = 1;
    ins.panning.points = {{0, 32}};
    ins.panning.type = 1;  // one point: switched off
    ins.vibratoType = 2, ins.vibratoSweep = 3, ins.vibratoDepth = 4, ins.vibratoRate = 5;
    ins.fadeout = 0x8100;
    Harness h;
    Module* m = h.load(song);
    ASSERT_NE(m, nullptr);
    const Instrument& loaded = m->instruments[0];
    EXPECT_EQ(loaded.noteSample[10], 3);
    EXPECT_EQ(loaded.volumePointCount, 3);
    EXPECT_EQ(loaded.volumePoints[1].x, 10);
    EXPECT_EQ(loaded.volumePoints[1].y, 32);
    EXPECT_EQ(loaded.volumeType, 3);
    EXPECT_EQ(loaded.volumeSustain, 1);
    EXPECT_EQ(loaded.panningType, 0);
    EXPECT_EQ(loaded.vibratoType, 2);
    EXPECT_EQ(loaded.vibratoRate, 5);
    // 0x8100 * 2 is 0x10200; the bit above 16 is lost and 0x0200 remains.
    EXPECT_EQ(loaded.fadeout, 0x0200);  // doubled in 16 bits
}

TEST(XmLoader, AnInstrumentWithSeventeenSamplesRejectsTheFile) {
    XmSong song = oneNoteSong();
    // One more than the 16 slots. Unlike most bad counts here, this one is not clamped: the whole
    // file is refused.
    song.instruments[0].sampleCountOverride = 17;
    Harness h;
    EXPECT_EQ(h.load(song), nullptr);
    EXPECT_EQ(memoryFiles::openFiles(), 0);
}

TEST(XmLoader, ASampleProviderReplacesTheFileData) {
    // The callback captures nothing, so the list it fills needs static storage. It is cleared
    // because it would otherwise survive into a repeated run of the test.
    static std::vector<int> calls;
    calls.clear();
    XmSong song = oneNoteSong();
    song.instruments.push_back(simpleInstrument(toneSample(10)));
    song.instruments[1].samples[0].sixteenBit = true;
    // Stored by hand because the harness's load has no way to pass a provider.
    memoryFiles::put("song.xm", buildXm(song));
    Harness h;
    Module* m = h.player.loadModule("song.xm", [](void* buffer, int bytes, int bits, int instrument, int slot) {
        calls.insert(calls.end(), {bytes, bits, instrument, slot});
        static_cast<uint8_t*>(buffer)[0] = 5;  // raw PCM, not deltas
        static_cast<uint8_t*>(buffer)[1] = 5;
    });
    ASSERT_NE(m, nullptr);
    // Handed to the harness so that its destructor frees the module.
    h.module = m;
    // Two calls of four numbers each: bytes, bits, instrument, slot. The second sample has 10
    // values of 16 bits, hence 20 bytes.
    EXPECT_EQ(calls, (std::vector<int>{64, 8, 0, 0, 20, 16, 1, 0}));
    EXPECT_EQ(m->instruments[0].samples[0]->data[0], 5 * 256);
    // Had the buffer been decoded as deltas, this would be 10 * 256.
    EXPECT_EQ(m->instruments[0].samples[0]->data[1], 5 * 256);
    // Both bytes are 5, so the expected value is the same in either byte order.
    EXPECT_EQ(m->instruments[1].samples[0]->data[0], 0x0505);
}

// Faults in a file: clamped so that the song plays and no table is read outside its size.
TEST(XmLoaderHardening, ClampsSongLengthRestartAndChannels) {
    struct Case {
        int songLength, restart, channels;
        int wantLength, wantRestart, wantPlayed;
    };
    // Length 0 rises to 1 and 300 drops to 256. Restart 2 in a song of length 2 is past the end
    // and becomes 0, while restart 1 is kept. Of 40 channels, 32 are played, though the module
    // still reports 40.
    for (Case c :
         {Case{0, 0, 1, 1, 0, 1}, Case{300, 0, 1, 256, 0, 1}, Case{2, 2, 1, 2, 0, 1}, Case{2, 1, 40, 2, 1, 32}}) {
        XmSong song;
        song.channels = uint16_t(c.channels);
        song.instruments.push_back(simpleInstrument(toneSample()));
        song.cell(0, 0, 0, note(C4));
        song.order = {0, 0};
        song.songLengthOverride = c.songLength;
        song.restart = uint16_t(c.restart);
        song.patterns.push_back(XmPattern{});
        // Placed in the file's last channel, which for 40 channels is one that is read but not
        // kept.
        song.cell(1, 3, c.channels - 1, note(C4));
        Harness h;
        Module* m = h.load(song);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->songLength, c.wantLength);
        EXPECT_EQ(m->restartPosition, c.wantRestart);
        EXPECT_EQ(m->channelCount, c.channels);
        EXPECT_EQ(m->playedChannels, c.wantPlayed);
        // The second pattern is read at the file's channel count.
        EXPECT_EQ(m->patternCount, 2);
        if (c.channels > 32) {
            // 64 rows of the 32 played channels; cells of the other 8 are dropped.
            EXPECT_EQ(m->patterns[1].cells.size(), size_t(64 * 32));
        }
        // Instruments follow the patterns in the file, so finding this one intact shows that the
        // pattern data was passed over correctly.
        EXPECT_EQ(m->instrumentCount, 1);
        EXPECT_EQ(m->instruments[0].samples[0]->length, 64u);
    }
}

TEST(XmLoaderHardening, ClampsEnvelopesToTheirPoints) {
    XmSong song = oneNoteSong();
    XmEnvelope& v = song.instruments[0].volume;
    v.points = {{0, 64}, {4, 200}, {8, 0}};
    v.countOverride = 20;
    v.type = 7;
    v.sustain = 30;
    v.loopStart = 15;
    v.loopEnd = 255;
    Harness h;
    Module* m = h.load(song);
    ASSERT_NE(m, nullptr);
    const Instrument& ins = m->instruments[0];
    // An envelope holds 12 points, so a count of 20 becomes 12, and the sustain and loop indexes
    // 30, 15 and 255 all become 11, the last point.
    EXPECT_EQ(ins.volumePointCount, 12);
    EXPECT_EQ(ins.volumeSustain, 11);
    EXPECT_EQ(ins.volumeLoopStart, 11);
    EXPECT_EQ(ins.volumeLoopEnd, 11);
    // The height 200 is limited to 64, the top of the range.
    EXPECT_EQ(ins.volumePoints[1].y, 64);
}

TEST(XmLoaderHardening, ClampsSamplesAndLoopsToTheDataTheFileHolds) {
    XmSong song = oneNoteSong();
    XmSample& sample = song.instruments[0].samples[0];
    sample.loopBits = 1;
    sample.loopStart = 40;
    sample.loopLength = 1000;  // past the end of 64 samples
    std::vector<uint8_t> bytes = buildXm(song);
    // Sample data comes last in the file, so the cut leaves 64 - 24 = 40 samples and touches
    // nothing else.
    bytes.resize(bytes.size() - 24);  // the file ends 24 samples early
    Harness h;
    Module* m = h.loadBytes(bytes);
    ASSERT_NE(m, nullptr);
    const Sample& s = *m->instruments[0].samples[0];
    EXPECT_EQ(s.length, 40u);
    EXPECT_EQ(s.loopType, 1);  // the loop would start at the end: none
    EXPECT_EQ(s.loopLength, 40u);

    // Building from the song again gives the complete 64 samples. The loop now starts inside them
    // and its length is cut to 64 - 10 = 54. The load frees the earlier module, so s must not be
    // used from here on.
    song.instruments[0].samples[0].loopStart = 10;
    m = h.load(song);
    ASSERT_NE(m, nullptr);
    const Sample& looped = *m->instruments[0].samples[0];
    EXPECT_EQ(looped.loopType, 2);
    EXPECT_EQ(looped.loopStart, 10u);
    EXPECT_EQ(looped.loopLength, 54u);
}

// An empty sample whose header still names a ping-pong loop near 2^31 samples: the loop must not
// reach the mixer, where its positions would leave 64-bit range.
TEST(XmLoaderHardening, AnEmptySampleKeepsNoLoopFromItsHeader) {
    XmSong song = oneNoteSong();
    XmSample& sample = song.instruments[0].samples[0];
    sample.pcm.clear();
    sample.loopBits = 2;
    // Start and length add up to 0xFF008000, which still fits in 32 bits, so a check for a wrapped
    // sum would not catch this loop.
    sample.loopStart = 0x7F800000;
    sample.loopLength = 0x7F808000;
    Harness h;
    Module* m = h.load(song);
    ASSERT_NE(m, nullptr);
    const Sample& s = *m->instruments[0].samples[0];
    EXPECT_EQ(s.loopType, 1);
    EXPECT_EQ(s.loopStart, 0u);
    EXPECT_EQ(s.loopLength, 0u);
    h.player.cueModule(m);
    for (int block = 0; block < 20; ++block) h.player.fillBlock();
    // The song's first row strikes this instrument, yet after 20 blocks no voice may hold its
    // sample.
    for (const Voice& voice : h.player.state().voices) EXPECT_EQ(voice.sample, nullptr);
}

TEST(XmLoaderHardening, AbsurdSampleLengthsAllocateOnlyWhatTheFileHolds) {
    XmSong song = oneNoteSong();
    std::vector<uint8_t> bytes = buildXm(song);
    // The sample header's length field: 0xFFFFFFF0 bytes in a file of a few hundred.
    size_t sampleHeader = bytes.size() - 64 - 40;
    for (int i = 0; i < 4; ++i) bytes[sampleHeader + size_t(i)] = i == 0 ? 0xF0 : 0xFF;
    Harness h;
    Module* m = h.loadBytes(bytes);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->instruments[0].samples[0]->length, 64u);
}

// Every prefix of a file either is rejected or loads and plays without a fault; a file cut
// short reads as zeros.
TEST(XmLoaderHardening, TruncatedFilesLoadAndPlay) {
    XmSong song = oneNoteSong();
    song.channels = 2;
    song.instruments[0].volume.points = {{0, 64}, {4, 10}, {8, 40}};
    // Turns on the envelope with both sustain and loop, so cut-off points and indexes are put to
    // use during playback.
    song.instruments[0].volume.type = 7;
    song.instruments[0].volume.loopEnd = 2;
    song.cell(0, 1, 1, note(C4 + 12, 1, 0x30, 0x04, 0x34));
    std::vector<uint8_t> whole = buildXm(song);
    // One harness serves every length, so each load also frees a module that has just been played.
    Harness h;
    for (size_t length = 0; length <= whole.size(); length += 7) {
        Module* m = h.loadBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + long(length)));
        // The id takes 17 bytes, so lengths 0, 7 and 14 are rejected and 21 is the first that must
        // load.
        if (length < 17) {
            EXPECT_EQ(m, nullptr);
            continue;
        }
        ASSERT_NE(m, nullptr) << length;
        h.player.cueModule(m);
        // Nothing is asserted about the sound; the test is that playing runs to the end without a
        // fault.
        for (int block = 0; block < 20; ++block) h.player.fillBlock();
    }
}

}  // namespace
