// Every picture the soft surface table shows, in each build, hashed against
// the value the blits gave before they were rewritten for speed: a recorded
// game played back with drawing on (two levels, a pause, lost lives and the
// game over), and the attract sequence's pages. A new hash means the screen
// changed: a fault in a blit, or a change to the game or its pictures that
// must be looked at before the value is renewed.

#include "game/Game.h"
#include "graphics/soft/SoftSurfaceTable.h"
#include "replay/PicturesHash.h"
#include "replay/Player.h"
#include "replay/Recorder.h"
#include "replay/Rules.h"
#include "shell/scripted/ScriptedHost.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr double FRAME_SECONDS = 1.0 / 30;
constexpr int64_t WHOLE_GAME_FRAMES = 12000;
constexpr int64_t ATTRACT_FRAMES = 2400;  // every page of the title sequence

// Eight lanes, each a bijection of its value for a given pixel: one pixel
// changed anywhere changes its lane.
uint64_t hashPixels(const std::vector<uint32_t>& pixels, uint64_t hash) {
    uint32_t lanes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const size_t whole = pixels.size() / 8 * 8;
    for (size_t i = 0; i < whole; i += 8)
        for (size_t lane = 0; lane < 8; ++lane) lanes[lane] = (lanes[lane] * 0x01000193u) ^ pixels[i + lane];
    for (size_t i = whole; i < pixels.size(); ++i) lanes[i % 8] = (lanes[i % 8] * 0x01000193u) ^ pixels[i];
    for (const uint32_t lane : lanes) hash = (hash ^ lane) * 0x100000001B3ull;
    return hash;
}

// Folds the screen into a hash at every picture shown, fades' too.
class HashingSurfaceTable final : public SoftSurfaceTable {
public:
    HashingSurfaceTable(Build build, uint64_t& hash) : SoftSurfaceTable(build), hash(hash) {}
    void present() override {
        SoftSurfaceTable::present();
        hash = hashPixels(frontPixels(), hash);
    }
    void presentAt(int x, int y) override {
        SoftSurfaceTable::presentAt(x, y);
        hash = hashPixels(frontPixels(), hash);
    }

private:
    uint64_t& hash;
};

constexpr uint64_t HASH_START = 0xCBF29CE484222325ull;

std::string readText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class ScreenHash : public testing::TestWithParam<Build> {
protected:
    void SetUp() override {
        dir = makeTempDir("quarzo-screen-hash");
        fs::copy(fs::path(QUARZO_ART_DIR) / "gfx", fs::path(dir) / "gfx", fs::copy_options::recursive);
        previousDir = fs::current_path().string();
        fs::current_path(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::current_path(previousDir, ignored);
        fs::remove_all(dir, ignored);
    }

    // The scripted game, played live as quarzo-headless plays it, drawing
    // nothing; to the end of its game, or for so many frames with no script.
    static Replay record(Build build, const std::vector<ScriptEvent>& script, int64_t frames, uint64_t* hash) {
        FakeClock clock;
        ScriptedHost host(clock, FRAME_SECONDS);
        host.setScript(script);
        ReplayRecorder recorder(host, clock);
        Game game(build, recorder.host(), recorder.clock(), [&]() -> SurfaceTable* {
            if (hash) return new HashingSurfaceTable(build, *hash);
            return new SoftSurfaceTable(build);
        });
        recorder.attach(game);
        recorder.describe(hashPictures("."), "test", build == Build::gdi ? REPLAY_PROGRAM_GDI : REPLAY_PROGRAM_DDRAW);
        EXPECT_EQ(game.initialise(), startedResult(build));
        const auto tick = [&] { recorder.levelTimerTick(); };
        host.onWait = [&] { host.deliverTimerTicks(tick); };
        clock.setStep(FRAME_SECONDS);
        static_cast<SoftSurfaceTable*>(game.surfaces)->setScreenDrawn(hash != nullptr);
        while (host.currentFrame() < frames && !recorder.gameEnded()) {
            host.deliverKeys(game);
            recorder.beginFrame();
            const double before = clock.seconds();
            game.frameStep();
            if (clock.seconds() == before) clock.advance(FRAME_SECONDS);
            recorder.endFrame();
            host.deliverTimerTicks(tick);
        }
        game.saveUnfinishedEntry();
        return recorder.take();
    }

    static uint64_t playBackHashed(const Replay& replay, PlaybackResult& result) {
        uint64_t hash = HASH_START;
        ReplayPlayer player(replay);
        const Build build = replayBuild(replay.header);
        Game game(build, player.host(), player.clock(), [&] { return new HashingSurfaceTable(build, hash); });
        EXPECT_EQ(game.initialise(), startedResult(build));
        result = playWholeReplay(player, game);
        return hash;
    }

    std::string dir;
    std::string previousDir;
};

struct Expected {
    uint64_t game;
    uint64_t attract;
};

Expected expectedHashes(Build build) {
    if (build == Build::gdi) return {0x647FD086F65C979Aull, 0x8DAEFDFB11EA8DDFull};
    return {0x66683B78690CC845ull, 0xC2F0C82180CB5EB9ull};
}

TEST_P(ScreenHash, EveryPictureOfARecordedGameIsAsBefore) {
    std::vector<ScriptEvent> script;
    std::string error;
    ASSERT_TRUE(parseScript(readText(std::string(PLAY_SCRIPTS_DIR) + "/game.txt"), script, error)) << error;
    const Replay replay = record(GetParam(), script, WHOLE_GAME_FRAMES, nullptr);
    ASSERT_TRUE(replay.header.finished) << "the script's game ends in game over";

    PlaybackResult result;
    const uint64_t hash = playBackHashed(replay, result);
    EXPECT_TRUE(result.matched);
    EXPECT_EQ(hash, expectedHashes(GetParam()).game)
        << std::hex << "0x" << hash << " over " << std::dec << result.frames << " frames";
}

TEST_P(ScreenHash, EveryPictureOfTheAttractSequenceIsAsBefore) {
    uint64_t hash = HASH_START;
    record(GetParam(), {}, ATTRACT_FRAMES, &hash);
    EXPECT_EQ(hash, expectedHashes(GetParam()).attract) << std::hex << "0x" << hash;
}

INSTANTIATE_TEST_SUITE_P(Builds, ScreenHash, testing::Values(Build::ddraw, Build::gdi),
                         [](const testing::TestParamInfo<Build>& info) {
                             return info.param == Build::gdi ? "gdi" : "ddraw";
                         });

}  // namespace
