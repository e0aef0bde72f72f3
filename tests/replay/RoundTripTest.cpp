// A scripted game recorded around the scripted host and fake clock plays back
// from its tape to the same checkpoints and score; a tape edited anywhere the
// game's course depends on says at which frame it drifted.

#include "game/Game.h"
#include "graphics/soft/SoftSurfaceTable.h"
#include "replay/PicturesHash.h"
#include "replay/Player.h"
#include "replay/Recorder.h"
#include "shell/scripted/ScriptedHost.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr double FRAME_SECONDS = 1.0 / 30;
constexpr long long WHOLE_GAME_FRAMES = 12000;

std::string readText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Each record of a tape, as written again; change may edit a record or drop it (false).
// Frames count as the player counts them: the step that started the game is 0.
std::vector<uint8_t> rewriteTape(const std::vector<uint8_t>& tape,
                                 const std::function<bool(long long frame, TapeRecord&)>& change) {
    TapeReader reader(tape.data(), tape.size());
    TapeWriter writer;
    long long frame = 0;
    for (TapeRecord r; reader.next(r);) {
        if (r.tag == TapeTag::frame) ++frame;
        if (!change(frame, r)) continue;
        switch (r.tag) {
            case TapeTag::frame: writer.frame(); break;
            case TapeTag::counter: writer.counter(r.value); break;
            case TapeTag::milliseconds: writer.milliseconds(static_cast<uint32_t>(r.value)); break;
            case TapeTag::keyUp:
            case TapeTag::keyDown: writer.key(static_cast<int>(r.value), r.tag == TapeTag::keyDown); break;
            case TapeTag::calendar: writer.calendar(static_cast<int32_t>(r.value)); break;
            case TapeTag::typed: writer.typed(static_cast<char>(r.value)); break;
            case TapeTag::checkpoint: writer.checkpoint(r.hash); break;
        }
    }
    return writer.bytes();
}

class ReplayRoundTrip : public testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir("quarzo-replay");
        ASSERT_TRUE(writeTestAssets(dir));
        previousDir = fs::current_path().string();
        fs::current_path(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::current_path(previousDir, ignored);
        fs::remove_all(dir, ignored);
    }

    // The game the script plays, recorded as the headless tool records it.
    Replay record(long long frames, const std::string& ticket = "", int32_t seed = 0) {
        std::vector<ScriptEvent> events;
        std::string error;
        EXPECT_TRUE(parseScript(readText(std::string(PLAY_SCRIPTS_DIR) + "/game.txt"), events, error)) << error;
        FakeClock clock;
        ScriptedHost host(clock, FRAME_SECONDS);
        host.setScript(events);
        ReplayRecorder recorder(host, clock);
        Game game(Build::ddraw, recorder.host(), recorder.clock(), [] { return new SoftSurfaceTable(Build::ddraw); });
        recorder.attach(game);
        recorder.describe(hashPictures("."), "test");
        if (!ticket.empty()) recorder.runUnderTicket(ticket, seed);
        EXPECT_EQ(game.initialise(), 0);
        clock.setStep(FRAME_SECONDS);
        static_cast<SoftSurfaceTable*>(game.surfaces)->setScreenDrawn(false);
        while (host.currentFrame() < frames && !recorder.gameEnded()) {
            host.deliverKeys(game);
            recorder.beginFrame();
            const double before = clock.seconds();
            game.frameStep();
            if (clock.seconds() == before) clock.advance(FRAME_SECONDS);
            recorder.endFrame();
        }
        game.saveUnfinishedEntry();
        return recorder.take();
    }

    static PlaybackResult playBack(const Replay& replay) {
        ReplayPlayer player(replay);
        Game game(Build::ddraw, player.host(), player.clock(), [] { return new SoftSurfaceTable(Build::ddraw); });
        EXPECT_EQ(game.initialise(), 0);
        static_cast<SoftSurfaceTable*>(game.surfaces)->setScreenDrawn(false);
        return playWholeReplay(player, game);
    }

    std::string dir;
    std::string previousDir;
};

TEST_F(ReplayRoundTrip, AWholeGamePlaysBackToItsScore) {
    const Replay replay = record(WHOLE_GAME_FRAMES);
    ASSERT_TRUE(replay.header.finished) << "the script's game ends in game over";
    EXPECT_GE(replay.header.level, 2);
    EXPECT_GT(replay.header.score, 0);
    EXPECT_EQ(replay.header.picturesHash, hashPictures("."));

    const PlaybackResult result = playBack(replay);
    EXPECT_TRUE(result.matched);
    EXPECT_EQ(result.firstDifference, -1);
    EXPECT_EQ(result.score, replay.header.score);
    EXPECT_EQ(result.level, replay.header.level);
    EXPECT_GT(result.frames, 3000);
    EXPECT_LE(result.frames, replay.header.frames);
}

TEST_F(ReplayRoundTrip, AStoppedRecordingPlaysBackAsFarAsItWent) {
    const Replay replay = record(1500);
    EXPECT_FALSE(replay.header.finished);
    const PlaybackResult result = playBack(replay);
    EXPECT_TRUE(result.matched);
    EXPECT_EQ(result.frames, replay.header.frames);
    EXPECT_EQ(result.score, replay.header.score);
}

TEST_F(ReplayRoundTrip, AnEditedTapeSaysWhereItDrifted) {
    const Replay recorded = record(WHOLE_GAME_FRAMES);
    constexpr long long EDITED = 400;  // in play, fire held
    struct Case {
        const char* what;
        std::function<bool(long long, TapeRecord&)> change;
        long long from, to;  // where the difference must be found
    };
    const Case cases[] = {
        // Every key held for one frame: F8 pauses, and the paused game asks for what the tape lacks.
        {"keys held that were not",
         [](long long frame, TapeRecord& r) {
             if (frame == EDITED && r.tag == TapeTag::keyUp) r.tag = TapeTag::keyDown;
             return true;
         },
         EDITED, EDITED},
        // A longer frame moves everything further: seen at the next checkpoint.
        {"a frame that took longer",
         [](long long frame, TapeRecord& r) {
             if (frame >= EDITED && r.tag == TapeTag::counter) r.value += 2'000'000;
             return true;
         },
         EDITED, EDITED + CHECKPOINT_FRAMES},
        {"a frame cut out", [](long long frame, TapeRecord&) { return frame != EDITED; }, EDITED - CHECKPOINT_FRAMES,
         EDITED + CHECKPOINT_FRAMES},
    };
    for (const Case& c : cases) {
        Replay edited = recorded;
        edited.tape = rewriteTape(recorded.tape, c.change);
        const PlaybackResult result = playBack(edited);
        EXPECT_FALSE(result.matched) << c.what;
        EXPECT_GE(result.firstDifference, c.from) << c.what;
        EXPECT_LE(result.firstDifference, c.to) << c.what;
    }
}

TEST_F(ReplayRoundTrip, ATapeThatEndsBeforeItsGameOverDoesNotMatch) {
    Replay replay = record(WHOLE_GAME_FRAMES);
    replay.tape.resize(replay.tape.size() / 2);
    EXPECT_FALSE(playBack(replay).matched);
}

TEST_F(ReplayRoundTrip, UnderATicketTheCalendarStartsAtTheSeed) {
    const Replay replay = record(600, "a ticket", 123456);
    EXPECT_EQ(replay.header.ticket, "a ticket");
    TapeReader reader(replay.tape.data(), replay.tape.size());
    TapeRecord r;
    while (reader.next(r) && r.tag != TapeTag::calendar) {}
    ASSERT_EQ(r.tag, TapeTag::calendar);
    EXPECT_GE(r.value, 123456);
    EXPECT_LE(r.value, 123457);
    EXPECT_TRUE(playBack(replay).matched);
}

}  // namespace
