// A scripted game recorded around the scripted host and fake clock plays back
// from its tape to the same checkpoints and score, by either program's rules;
// a tape edited anywhere the game's course depends on says at which frame it
// drifted.

#include "game/ForwardingHost.h"
#include "game/Game.h"
#include "graphics/soft/SoftSurfaceTable.h"
#include "replay/PackedFile.h"
#include "replay/PicturesHash.h"
#include "replay/Player.h"
#include "replay/Recorder.h"
#include "replay/Rules.h"
#include "shell/scripted/ScriptedHost.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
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

// Each record of a tape, as written again; change may edit a record, and says
// how often to write it (0 drops it, 2 doubles it).
// Frames count as the player counts them: the step that started the game is 0.
std::vector<uint8_t> rewriteTape(const std::vector<uint8_t>& tape,
                                 const std::function<int(long long frame, TapeRecord&)>& change) {
    TapeReader reader(tape.data(), tape.size(), REPLAY_FORMAT_VERSION);
    TapeWriter writer;
    long long frame = 0;
    for (TapeRecord r; reader.next(r);) {
        if (r.tag == TapeTag::frame) ++frame;
        for (int copies = change(frame, r); copies > 0; --copies) switch (r.tag) {
                case TapeTag::frame: writer.frame(); break;
                case TapeTag::counter: writer.counter(r.value); break;
                case TapeTag::milliseconds: writer.milliseconds(static_cast<uint32_t>(r.value)); break;
                case TapeTag::keyUp:
                case TapeTag::keyDown: writer.key(static_cast<int>(r.value), r.tag == TapeTag::keyDown); break;
                case TapeTag::calendar: writer.calendar(static_cast<int32_t>(r.value)); break;
                case TapeTag::typed: writer.typed(static_cast<char>(r.value)); break;
                case TapeTag::checkpoint: writer.checkpoint(r.hash); break;
                case TapeTag::levelTimer: writer.levelTimer(); break;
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

    // What the gdi window's thread does beside the script: the focus goes to
    // another window for a while in play and in the name entry (no key held
    // reaches the game then), and characters are typed on the title and in
    // the name entry.
    class WindowSide final : public ForwardingHost {
    public:
        WindowSide(ScriptedHost& scripted, Game*& game) : ForwardingHost(scripted), scripted(scripted), game(game) {}

        void frameBegins() {
            const bool inPlay = game->state == STATE_PLAY && !game->showingGameOver;
            const bool inEntry = game->entryRow > 0;
            if ((inPlay && ++playFrames == FOCUS_LOST_AT) || (inEntry && ++entryFrames == FOCUS_LOST_AT))
                unfocusedLeft = UNFOCUSED_FRAMES;
            focused = unfocusedLeft == 0;
            if (!focused) --unfocusedLeft;
            if (game->state == STATE_TITLE && game->entryRow == 0 && ++titleFrames % 7 == 0) scripted.type('q');
            if (inEntry && entryFrames % 5 == 0) scripted.type(static_cast<char>('a' + entryFrames % 26));
            unfocusedFrames += !focused;
        }
        bool keyHeld(int virtualKey) override { return focused && real.keyHeld(virtualKey); }

        static constexpr int FOCUS_LOST_AT = 40;
        static constexpr int UNFOCUSED_FRAMES = 30;
        int unfocusedFrames = 0;

    private:
        ScriptedHost& scripted;
        Game*& game;
        bool focused = true;
        int playFrames = 0, entryFrames = 0, titleFrames = 0, unfocusedLeft = 0;
    };

    // The game the script plays, recorded as the headless tool records it;
    // with the window's side beside it, as quarzo-gdi records it.
    Replay record(long long frames, Build build = Build::ddraw, const std::string& ticket = "", int32_t seed = 0,
                  int* unfocusedFrames = nullptr) {
        std::vector<ScriptEvent> events;
        std::string error;
        EXPECT_TRUE(parseScript(readText(std::string(PLAY_SCRIPTS_DIR) + "/game.txt"), events, error)) << error;
        FakeClock clock;
        ScriptedHost host(clock, FRAME_SECONDS);
        host.setScript(events);
        Game* playing = nullptr;
        WindowSide window(host, playing);
        ReplayRecorder recorder(unfocusedFrames ? static_cast<GameHost&>(window) : host, clock);
        Game game(build, recorder.host(), recorder.clock(), [build] { return new SoftSurfaceTable(build); });
        playing = &game;
        recorder.attach(game);
        recorder.describe(hashPictures("."), "test", REPLAY_PROGRAM_WEB);
        if (!ticket.empty()) recorder.runUnderTicket(ticket, seed);
        EXPECT_EQ(game.initialise(), startedResult(build));
        clock.setStep(FRAME_SECONDS);
        static_cast<SoftSurfaceTable*>(game.surfaces)->setScreenDrawn(false);
        while (host.currentFrame() < frames && !recorder.gameEnded()) {
            host.deliverKeys();
            if (unfocusedFrames) window.frameBegins();
            recorder.beginFrame();
            const double before = clock.seconds();
            game.frameStep();
            if (clock.seconds() == before) clock.advance(FRAME_SECONDS);
            recorder.endFrame();
        }
        if (unfocusedFrames) *unfocusedFrames = window.unfocusedFrames;
        game.saveUnfinishedEntry();
        return recorder.take();
    }

    static PlaybackResult playBack(const Replay& replay) {
        ReplayPlayer player(replay);
        const Build build = replayBuild(replay.header);
        Game game(build, player.host(), player.clock(), [build] { return new SoftSurfaceTable(build); });
        EXPECT_EQ(game.initialise(), startedResult(build));
        static_cast<SoftSurfaceTable*>(game.surfaces)->setScreenDrawn(false);
        return playWholeReplay(player, game);
    }

    std::string dir;
    std::string previousDir;
};

// Every key held is the gdi host's answer, focus or none; typed characters
// and the level timer's ticks are asked for, so the tape holds them all.
TEST_F(ReplayRoundTrip, AGdiGameWithTheFocusLostAndCharactersTypedPlaysBack) {
    int unfocused = 0;
    const Replay replay = record(WHOLE_GAME_FRAMES, Build::gdi, "", 0, &unfocused);
    ASSERT_TRUE(replay.header.finished);
    EXPECT_GE(unfocused, 2 * WindowSide::UNFOCUSED_FRAMES) << "the focus was lost in play and in the name entry";
    EXPECT_FALSE(replay.header.name.empty()) << "characters typed in the name entry made the name";
    const PlaybackResult result = playBack(replay);
    EXPECT_TRUE(result.matched);
    EXPECT_EQ(result.firstDifference, -1);
    EXPECT_EQ(result.score, replay.header.score);
}

TEST_F(ReplayRoundTrip, AWholeGamePlaysBackToItsScore) {
    for (const Build build : {Build::ddraw, Build::gdi}) {
        const Replay replay = record(WHOLE_GAME_FRAMES, build);
        ASSERT_TRUE(replay.header.finished) << "the script's game ends in game over";
        EXPECT_EQ(replay.header.rules, build == Build::gdi ? REPLAY_RULES_GDI : REPLAY_RULES_DDRAW);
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
}

// gdi's level time is on the tape as the timer's ticks: a tick lost or doubled
// is another game, seen at the next checkpoint at the latest.
TEST_F(ReplayRoundTrip, AGdiTickLostOrDoubledIsADifference) {
    const Replay recorded = record(1500, Build::gdi);
    long long tickFrame = -1;  // the first tick after a second of play
    rewriteTape(recorded.tape, [&](long long frame, TapeRecord& r) {
        if (r.tag == TapeTag::levelTimer && frame > 200 && tickFrame < 0) tickFrame = frame;
        return true;
    });
    ASSERT_GT(tickFrame, 0) << "the gdi game's tape holds its level timer's ticks";
    for (const int copies : {0, 2}) {
        Replay edited = recorded;
        bool done = false;
        edited.tape = rewriteTape(recorded.tape, [&](long long frame, TapeRecord& r) {
            if (frame != tickFrame || r.tag != TapeTag::levelTimer || done) return 1;
            done = true;
            return copies;
        });
        const PlaybackResult result = playBack(edited);
        EXPECT_FALSE(result.matched) << copies;
        EXPECT_GE(result.firstDifference, tickFrame) << copies;
        EXPECT_LE(result.firstDifference, tickFrame + CHECKPOINT_FRAMES) << copies;
    }
}

// The page's frame timer reads the browser's clock, coarsened to 0.1 ms, a
// little after each display frame: the scripted game's records with such
// readings stand in for a game played in the browser. Its tape took 2.5 to 3
// bytes a frame in version 1; version 2 keeps ten minutes under 64 KB.
TEST_F(ReplayRoundTrip, ABrowserGamePacksSmallInVersionTwo) {
    const Replay recorded = record(WHOLE_GAME_FRAMES);
    std::mt19937 random(36);
    std::uniform_real_distribution<double> afterDisplayFrame(0.2, 3.0);  // milliseconds
    long long readings = 0;
    const auto browserClock = [&](long long, TapeRecord& r) {
        if (r.tag == TapeTag::counter) {
            const double milliseconds = 5000.0 + (readings++) * (1000.0 / 60) + afterDisplayFrame(random);
            r.value = static_cast<int64_t>(std::floor(milliseconds * 200)) * 50;  // 10 MHz counts
        }
        return 1;
    };
    Replay browser = recorded;
    browser.tape = rewriteTape(recorded.tape, browserClock);
    const size_t packed = writeReplay(browser).size();

    Replay old = browser;
    old.header.formatVersion = REPLAY_OLDEST_FORMAT_VERSION;
    TapeReader reader(browser.tape.data(), browser.tape.size(), REPLAY_FORMAT_VERSION);
    TapeWriter inlineWriter(TAPE_READINGS_INLINE);
    for (TapeRecord r; reader.next(r);) {
        if (r.tag == TapeTag::counter)
            inlineWriter.counter(r.value);
        else if (r.tag == TapeTag::frame)
            inlineWriter.frame();
        else if (r.tag == TapeTag::calendar)
            inlineWriter.calendar(static_cast<int32_t>(r.value));
        else if (r.tag == TapeTag::checkpoint)
            inlineWriter.checkpoint(r.hash);
        else if (r.tag == TapeTag::typed)
            inlineWriter.typed(static_cast<char>(r.value));
        else
            inlineWriter.key(static_cast<int>(r.value), r.tag == TapeTag::keyDown);
    }
    old.tape = inlineWriter.bytes();
    const size_t packedBefore = writeReplay(old).size();

    const double frames = browser.header.frames;
    const double tenMinutes = 36000;
    std::printf(
        "browser-like game of %.0f frames: version 1 %zu bytes (%.2f a frame, %.0f for ten minutes), "
        "version 2 %zu bytes (%.2f a frame, %.0f for ten minutes)\n",
        frames, packedBefore, packedBefore / frames, packedBefore / frames * tenMinutes, packed, packed / frames,
        packed / frames * tenMinutes);
    EXPECT_GT(packedBefore / frames, 2.0) << "the stand-in jitters as much as a browser";
    EXPECT_LT(packed / frames * tenMinutes, 64 * 1024);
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
    const long long half = replay.header.frames / 2;
    replay.tape = rewriteTape(replay.tape, [&](long long frame, TapeRecord&) { return frame < half; });
    const PlaybackResult result = playBack(replay);
    EXPECT_FALSE(result.matched);
    EXPECT_EQ(result.firstDifference, half);
}

TEST_F(ReplayRoundTrip, UnderATicketTheCalendarStartsAtTheSeed) {
    const Replay replay = record(600, Build::ddraw, "a ticket", 123456);
    EXPECT_EQ(replay.header.ticket, "a ticket");
    TapeReader reader(replay.tape.data(), replay.tape.size(), replay.header.formatVersion);
    TapeRecord r;
    while (reader.next(r) && r.tag != TapeTag::calendar) {}
    ASSERT_EQ(r.tag, TapeTag::calendar);
    EXPECT_GE(r.value, 123456);
    EXPECT_LE(r.value, 123457);
    EXPECT_TRUE(playBack(replay).matched);
}

}  // namespace
