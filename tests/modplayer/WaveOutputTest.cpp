/*
 * Drives ModulePlayer against a test wave device and checks how its ring of blocks is sized,
 * filled, refilled and shut down. A test loads a song, starts it, then moves the device's
 * playedBytes by hand; the streaming thread follows that position and renders the blocks already
 * played. Since this happens on another thread, results are polled with eventually(), while a
 * short sleep is used to show that nothing further happens. The offline tests call fillBlock()
 * themselves instead.
 */
#include "modplayer/Sequencer.h"
#include "tests/modplayer/Harness.h"

#include <chrono>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Notes fall on every fourth row, alternating channels: rows 0, 8, 16 on channel 0 and rows 4, 12,
// 20 on channel 1.
XmSong busySong() {
    XmSong song;
    song.channels = 2;
    song.instruments.push_back(simpleInstrument(toneSample(64, 1, 0, 64)));
    for (int r = 0; r < 64; r += 4) song.cell(0, r, r % 8 ? 1 : 0, note(uint8_t(C4 + r % 12)));
    return song;
}

// Polls until the condition holds; a generous limit keeps a slow machine from failing the test.
template <typename Condition>
bool eventually(Condition condition) {
    // The condition runs again after the loop, so it must be repeatable. The limit is 5000 sleeps
    // of at least 1 ms, about 5 s.
    for (int i = 0; i < 5000 && !condition(); ++i) std::this_thread::sleep_for(1ms);
    return condition();
}

TEST(WaveOutput, SizesFollowTheRate) {
    struct Case {
        int rate, blockFrames, ringFrames, rampLength;
    };
    for (Case c : {Case{44100, 884, 88400, 128}, Case{48000, 960, 96000, 139}}) {
        Harness h(c.rate);
        EXPECT_EQ(h.device.openRate, c.rate);
        EXPECT_EQ(h.device.openChannels, 2);
        EXPECT_EQ(h.device.openBits, 16);
        EXPECT_EQ(h.player.output().blockFrames(), c.blockFrames);
        EXPECT_EQ(h.player.output().ringFrames(), c.ringFrames);
        EXPECT_EQ(h.player.output().blockCount(), 100);
        EXPECT_EQ(h.player.state().rampLength, c.rampLength);
        h.load(busySong());
        h.player.playModule(h.module);
        // A frame is two 16-bit samples, 4 bytes, so 88400 frames make 353600 bytes.
        EXPECT_EQ(h.device.bufferBytes, uint32_t(c.ringFrames) * 4);
    }
}

TEST(WaveOutput, OpeningNeedsAllFiveCallbacksAndADevice) {
    TestWaveDevice device;
    ModulePlayer player(device);
    FileCallbacks files = memoryFiles::callbacks();
    // With one of the five callbacks null, opening must fail before the device is reached, hence
    // openCalls stays 0.
    player.setFileCallbacks(files.open, files.close, files.read, nullptr, files.tell);
    EXPECT_FALSE(player.openWaveOut(44100, 0));
    EXPECT_EQ(device.openCalls, 0);
    EXPECT_EQ(player.loadModule("song.xm"), nullptr);
    player.setFileCallbacks(files);
    device.openResult = false;
    EXPECT_FALSE(player.openWaveOut(44100, 0));
    device.openResult = true;
    EXPECT_TRUE(player.openWaveOut(44100, 0));
    EXPECT_FALSE(player.openWaveOut(10, 0));  // no blocks at such a rate
    player.closeWaveOut();
    player.closeWaveOut();
}

TEST(WaveOutput, NoModuleChangesNothing) {
    Harness h;
    EXPECT_FALSE(h.player.playModule(nullptr));
    EXPECT_FALSE(h.player.stopModule(nullptr));
    EXPECT_FALSE(h.player.freeModule(nullptr));
    EXPECT_EQ(h.device.prepares, 0);
    EXPECT_EQ(h.device.writes, 0);
}

TEST(WaveOutput, PlayRendersTheWholeRingBeforeTheDeviceStarts) {
    Harness offline;
    offline.cue(busySong());
    std::vector<uint8_t> expected;
    for (int block = 0; block < 100; ++block) {
        offline.player.fillBlock();
        const auto* bytes = reinterpret_cast<const uint8_t*>(offline.player.output().ringBlock(block));
        expected.insert(expected.end(), bytes, bytes + 884 * 4);
    }
    Harness h;
    h.load(busySong());
    ASSERT_TRUE(h.player.playModule(h.module));
    EXPECT_EQ(h.device.writes, 1);
    EXPECT_EQ(h.device.bufferAtWrite, expected);
    // After 100 blocks the write index has wrapped round to the first one.
    EXPECT_EQ(h.player.output().writeBlock(), 0);
    EXPECT_TRUE(h.player.output().streaming());
    EXPECT_TRUE(eventually([&] { return h.device.priorityRaises == 1; }));
}

TEST(WaveOutput, BlocksAreRenderedAgainAsThePositionMoves) {
    Harness h;
    h.load(busySong());
    h.player.playModule(h.module);
    // Frame 900 of the ring, three passes on: block 1 is playing, block 0 is due.
    h.device.playedBytes = 88400u * 4 * 3 + 900 * 4;
    EXPECT_TRUE(eventually([&] { return h.player.output().writeBlock() == 1; }));
    // This is the exact start of block 57, so blocks 1 to 56 are due and the writer must stop at
    // the block now playing.
    h.device.playedBytes = 88400u * 4 * 3 + 884 * 4 * 57;
    EXPECT_TRUE(eventually([&] { return h.player.output().writeBlock() == 57; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(h.player.output().writeBlock(), 57);  // nothing more is due
}

TEST(WaveOutput, StopEndsTheThreadAndReleasesOnlyOnce) {
    Harness h;
    h.load(busySong());
    h.player.playModule(h.module);
    EXPECT_TRUE(h.player.stopModule(h.module));
    EXPECT_FALSE(h.player.output().streaming());
    EXPECT_TRUE(h.player.output().threadFinished());
    EXPECT_EQ(h.device.unprepares, 1);
    EXPECT_TRUE(h.player.stopModule(h.module));
    EXPECT_EQ(h.device.unprepares, 1);
    EXPECT_EQ(h.device.resets, 0);  // the device goes on looping the ring until it is closed
    // Block 30 would now be playing, but with the thread gone no block is rendered again and the
    // index stays put.
    h.device.playedBytes = 884 * 4 * 30;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(h.player.output().writeBlock(), 0);
}

TEST(WaveOutput, PlayingAgainResetsTheDeviceLoopingTheEarlierRing) {
    Harness h;
    h.load(busySong());
    h.player.playModule(h.module);
    h.player.playModule(h.module);
    EXPECT_EQ(h.device.resets, 1);
    EXPECT_EQ(h.device.writes, 2);
    h.player.closeWaveOut();
    // The second ring is still looping in the device, so closing needs a reset of its own.
    EXPECT_EQ(h.device.resets, 2);
    EXPECT_EQ(h.device.closes, 1);
    EXPECT_FALSE(h.player.output().streaming());
}

// A tick routine that holds the streaming thread inside a block until the test lets it go.
std::atomic<bool> insideBlock{false};
std::atomic<bool> letGo{false};

// Later ticks pass straight through once letGo is set, so the held block finishes normally.
void heldTick(Module& module, PlayState& state) {
    insideBlock = true;
    while (!letGo) std::this_thread::yield();
    onTick(module, state);
}

TEST(WaveOutput, StopAndFreeWaitForTheBlockBeingRendered) {
    for (bool freeing : {false, true}) {
        Harness h;
        h.load(busySong());
        h.player.playModule(h.module);
        // Both flags are still true from the first pass; left so, the second would not be held.
        insideBlock = false;
        letGo = false;
        // Set only after playModule, which renders the whole ring before it returns and would hang
        // in this routine.
        h.module->tickRoutine = heldTick;
        h.device.playedBytes = 884 * 4 * 50;
        ASSERT_TRUE(eventually([] { return insideBlock.load(); }));
        Module* module = h.module;
        // The call blocks until the held block is done, so it needs its own thread while this one
        // sets letGo.
        auto stopped = std::async(std::launch::async,
                                  [&] { return freeing ? h.player.freeModule(module) : h.player.stopModule(module); });
        EXPECT_EQ(stopped.wait_for(50ms), std::future_status::timeout);
        letGo = true;
        EXPECT_TRUE(stopped.get());
        EXPECT_FALSE(h.player.output().streaming());
        // The module has been freed, so the harness must not keep a dangling pointer.
        if (freeing) h.module = nullptr;
    }
}

TEST(WaveOutput, NothingPlaysWhileWaveOutIsClosed) {
    Harness h;
    h.load(busySong());
    h.player.closeWaveOut();
    EXPECT_FALSE(h.player.playModule(h.module));
    EXPECT_FALSE(h.player.cueModule(h.module));
    h.player.fillBlock();
    EXPECT_EQ(h.device.writes, 0);
    EXPECT_FALSE(h.player.output().streaming());
}

TEST(WaveOutput, ARejectedFileStopsWhatPlays) {
    Harness h;
    h.load(busySong());
    h.player.playModule(h.module);
    memoryFiles::put("bad.xm", std::vector<uint8_t>(400, 'x'));
    // The load fails, yet the song already playing is stopped as well.
    EXPECT_EQ(h.player.loadModule("bad.xm"), nullptr);
    EXPECT_FALSE(h.player.output().streaming());
}

}  // namespace
