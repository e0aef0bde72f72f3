/*
 * Writes the song to a temporary file once, then checks it in two ways. The first test loads the
 * file with ModulePlayer and compares each stored value with the composed module, allowing for the
 * player's own units. The second runs the xmrender program on the same file, reads back the WAV
 * and measures its length, peak and average level. Both tests share the file and the module and
 * only read them, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "modplayer/ModulePlayer.h"
#include "shell/StdioFiles.h"
#include "modplayer/device/TestWaveDevice.h"
#include "tests/music/SongTiming.h"
#include "tools/assetgen/music/Music.h"

// Our own player must take the song exactly as written and play it at a level that neither
// clips nor gets lost under the game.

namespace {

class OurPlayer : public testing::Test {
protected:
    // Composing and writing are done once for the suite. The statics are pointers so that their
    // lifetime ends in TearDownTestSuite.
    static void SetUpTestSuite() {
        path_ = new std::string(testing::TempDir() + "our_player_music.xm");
        ASSERT_TRUE(writeMusic(*path_));
        song_ = new XmModule;
        std::string error;
        ASSERT_TRUE(composeModule(*song_, error)) << error;
    }
    static void TearDownTestSuite() {
        std::remove(path_->c_str());
        delete path_;
        delete song_;
    }
    static std::string* path_;
    static XmModule* song_;
};

std::string* OurPlayer::path_ = nullptr;
XmModule* OurPlayer::song_ = nullptr;

TEST_F(OurPlayer, LoadsEveryPatternAndInstrumentUnclamped) {
    TestWaveDevice device;
    ModulePlayer player(device);
    player.setFileCallbacks(stdioFileCallbacks());
    Module* loaded = player.loadModule(path_->c_str());
    ASSERT_NE(loaded, nullptr);
    const Module& m = *loaded;
    const XmModule& want = *song_;

    EXPECT_EQ(m.channelCount, want.channels);
    EXPECT_EQ(m.playedChannels, want.channels);
    EXPECT_EQ(m.songLength, static_cast<int>(want.order.size()));
    EXPECT_EQ(m.restartPosition, want.restartPosition);
    EXPECT_EQ(m.patternCount, static_cast<int>(want.patterns.size()));
    // Requires that every pattern in the file counts as used, not just as present.
    EXPECT_EQ(m.usedPatterns, static_cast<int>(want.patterns.size()));
    EXPECT_EQ(m.instrumentCount, static_cast<int>(want.instruments.size()));
    EXPECT_TRUE(m.linearFrequencies());
    EXPECT_EQ(m.defaultSpeed, want.speed);
    EXPECT_EQ(m.defaultBpm, want.bpm);
    for (size_t o = 0; o < want.order.size(); ++o) EXPECT_EQ(m.orderTable[o], want.order[o]);

    for (size_t p = 0; p < want.patterns.size(); ++p) {
        const Pattern& got = m.patterns[p];
        ASSERT_EQ(got.rows, want.patterns[p].rows) << "pattern " << p;
        // The sizes must match before the loop below indexes both lists with the same i.
        ASSERT_EQ(got.cells.size(), want.patterns[p].cells.size()) << "pattern " << p;
        for (size_t i = 0; i < got.cells.size(); ++i) {
            const XmCell& w = want.patterns[p].cells[i];
            const Cell& g = got.cells[i];
            // The player has its own constant for key off, so the file's 97 is translated before
            // comparing. Other notes keep their numbers.
            EXPECT_EQ(g.note, w.note == 97 ? NOTE_KEY_OFF : w.note) << "pattern " << p << " cell " << i;
            EXPECT_EQ(g.instrument, w.instrument);
            EXPECT_EQ(g.volume, w.volume);
            EXPECT_EQ(g.effect, w.effect);
            EXPECT_EQ(g.parameter, w.param);
        }
    }

    for (size_t i = 0; i < want.instruments.size(); ++i) {
        const XmInstrument& w = want.instruments[i];
        const Instrument& g = m.instruments[i];
        // Stops the test before samples[0] is dereferenced if the instrument has no sample.
        ASSERT_EQ(g.sampleCount, 1) << w.name;
        EXPECT_EQ(g.volumePointCount, w.volumeEnvelope.points.size()) << w.name;
        for (size_t k = 0; k < w.volumeEnvelope.points.size(); ++k) {
            EXPECT_EQ(g.volumePoints[k].x, w.volumeEnvelope.points[k].tick) << w.name;
            EXPECT_EQ(g.volumePoints[k].y, w.volumeEnvelope.points[k].value) << w.name;
        }
        // A negative sustain or loop end means unset in the composed module, so there is no value
        // to compare.
        if (w.volumeEnvelope.sustain >= 0) {
            EXPECT_EQ(g.volumeSustain, w.volumeEnvelope.sustain) << w.name;
        }
        if (w.volumeEnvelope.loopEnd >= 0) {
            EXPECT_EQ(g.volumeLoopStart, w.volumeEnvelope.loopStart) << w.name;
            EXPECT_EQ(g.volumeLoopEnd, w.volumeEnvelope.loopEnd) << w.name;
        }
        // The player holds twice the file's value: a fadeout of 512 is loaded as 1024.
        EXPECT_EQ(g.fadeout, w.fadeout * 2) << w.name;
        EXPECT_EQ(g.vibratoDepth, w.vibratoDepth) << w.name;

        const Sample& s = *g.samples[0];
        const XmSample& ws = w.sample;
        ASSERT_EQ(s.length, ws.data.size()) << w.name;
        // The player uses type 1 for no loop and 2 for a forward loop. A sample without a loop
        // spans its whole data, so 1000 values give start 0 and length 1000.
        EXPECT_EQ(s.loopType, ws.loop ? 2 : 1) << w.name;
        EXPECT_EQ(s.loopStart, ws.loop ? ws.loopStart : 0) << w.name;
        EXPECT_EQ(s.loopLength, ws.loop ? ws.loopLength : ws.data.size()) << w.name;
        EXPECT_EQ(s.volume, ws.volume) << w.name;
        EXPECT_EQ(s.panning, ws.panning) << w.name;
        EXPECT_EQ(s.finetune, ws.finetune) << w.name;
        EXPECT_EQ(s.relativeNote, ws.relativeNote) << w.name;
        // The player holds samples at 16-bit scale, so an 8-bit value of 100 is expected as 25600
        // and -128 as -32768.
        const int scale = ws.bits == 8 ? 256 : 1;
        for (size_t k = 0; k < ws.data.size(); ++k) {
            ASSERT_EQ(s.data[k], ws.data[k] * scale) << w.name << " sample " << k;
        }
    }
    player.freeModule(loaded);
}

// The whole song, intro and one pass of the loop, as xmrender writes it.
TEST_F(OurPlayer, PlaysTheWholeLoopLoudButNeverClipped) {
    const std::string wav = testing::TempDir() + "our_player_music.wav";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", playSeconds(*song_));
    // The single quotes keep a path with spaces as one argument for the shell.
    const std::string command = std::string("'") + XMRENDER + "' '" + *path_ + "' '" + wav + "' --seconds " + seconds;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::ifstream in(wav, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::remove(wav.c_str());
    // Ensures that the header is complete before the tag at byte 36 is read and 44 is subtracted
    // from the size.
    ASSERT_GT(bytes.size(), 44u);
    ASSERT_EQ(std::memcmp(bytes.data() + 36, "data", 4), 0);
    // A frame is two 16-bit channels, 4 bytes, after a 44-byte header. The data tag checked above
    // confirms that the header has no extra chunks before the samples.
    const size_t frames = (bytes.size() - 44) / 4;
    // Allows a difference of about 441 frames, which covers rounding the seconds to three
    // decimals.
    EXPECT_NEAR(frames / 44100.0, playSeconds(*song_), 0.01);

    int peak = 0;
    bool atLimit = false;
    double energy[2] = {0, 0};
    for (size_t f = 0; f < frames; ++f) {
        for (int side = 0; side < 2; ++side) {
            int16_t v;
            std::memcpy(&v, bytes.data() + 44 + f * 4 + side * 2, 2);
            // A sample at either end of the 16-bit range is taken as a sign of clipping.
            atLimit |= v == 32767 || v == -32768;
            peak = std::max(peak, std::abs(static_cast<int>(v)));
            energy[side] += static_cast<double>(v) * v;
        }
    }
    // Level relative to full scale: 16384 gives about -6.02 dB. Zero gives minus infinity, so a
    // silent file would pass the peak check but fail the lower limit of -20.
    auto dbfs = [](double rms) { return 20 * std::log10(rms / 32768.0); };
    const double left = dbfs(std::sqrt(energy[0] / frames));
    const double right = dbfs(std::sqrt(energy[1] / frames));
    // The energies are averaged before the logarithm, since averaging the two decibel values would
    // give a different result. There are two values per frame, hence 2 * frames.
    const double both = dbfs(std::sqrt((energy[0] + energy[1]) / (2.0 * frames)));

    EXPECT_FALSE(atLimit);
    // -1 dB corresponds to a peak of about 29204 out of 32768.
    EXPECT_LT(dbfs(peak), -1.0) << "room to spare below full scale";
    // The two limits put the average level between about 3277 and 8231.
    EXPECT_GE(both, -20.0);
    EXPECT_LE(both, -12.0);
    EXPECT_NEAR(left, right, 1.5) << "balanced across the stereo field";
    std::printf("peak %.2f dBFS, RMS %.2f dBFS (left %.2f, right %.2f) over %.1f s\n", dbfs(peak), both, left, right,
                frames / 44100.0);
}

}  // namespace
