// Watching a replay through the viewer every program shares: a jump to the
// last minute of a nine-minute game lands on its frame without drawing the way
// there and plays on to the same score; a jump back starts again from the
// file; P holds the picture; a pause inside the game passes at 4x in a quarter
// of its time; the status line leaves the game's course alone.

#include "game/Game.h"
#include "graphics/soft/SoftSurfaceTable.h"
#include "replay/PicturesHash.h"
#include "replay/Player.h"
#include "replay/Recorder.h"
#include "replay/ReplayViewer.h"
#include "replay/Rules.h"
#include "shell/scripted/ScriptedHost.h"
#include "tests/support/TestAssets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr double FRAME_SECONDS = 1.0 / 60;
constexpr long long MINUTE = 60 * 60;

// Time that passes only when waited for.
class FakeWatchTime final : public WatchTime {
public:
    double milliseconds() override { return now; }
    void wait(double milliseconds) override { now += milliseconds; }
    double now = 0;
};

class NoProgram final : public GameHost {
public:
    void* window() override { return nullptr; }
    bool keyHeld(int) override { return false; }
    void sleep(int) override {}
    void startLevelTimer() override {}
    void stopLevelTimer() override {}
    int32_t calendarTime() override { return 0; }
    void showError(const char*) override {}
    bool quitRequested() override { return false; }
};

std::string readText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Starts a game and fires from below the roof: a game of about nine minutes.
constexpr char LONG_GAME[] = "15 down space\n16 up space\n60 down shift\n60 down up\n";

class ReplayViewing : public testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir("quarzo-viewer");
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
    static Replay record(const std::string& script, long long frames, double frameSeconds) {
        std::vector<ScriptEvent> events;
        std::string error;
        EXPECT_TRUE(parseScript(script, events, error)) << error;
        FakeClock clock;
        ScriptedHost host(clock, frameSeconds);
        host.setScript(events);
        ReplayRecorder recorder(host, clock);
        Game game(Build::ddraw, recorder.host(), recorder.clock(), [] { return new SoftSurfaceTable(Build::ddraw); });
        recorder.attach(game);
        recorder.describe(hashPictures("."), "test", REPLAY_PROGRAM_WEB);
        EXPECT_EQ(game.initialise(), 0);
        clock.setStep(frameSeconds);
        static_cast<SoftSurfaceTable*>(game.surfaces)->setScreenDrawn(false);
        while (host.currentFrame() < frames && !recorder.gameEnded()) {
            host.deliverKeys();
            recorder.beginFrame();
            const double before = clock.seconds();
            game.frameStep();
            if (clock.seconds() == before) clock.advance(frameSeconds);
            recorder.endFrame();
        }
        game.saveUnfinishedEntry();
        return recorder.take();
    }

    // A viewer showing on a soft table, whose presents tell what was shown.
    std::unique_ptr<ReplayViewer> viewer(const Replay& replay) {
        auto made = std::make_unique<ReplayViewer>(replay, controls, program, time, [this]() -> SurfaceTable* {
            shown = new SoftSurfaceTable(Build::ddraw);
            return shown;
        });
        EXPECT_TRUE(made->start());
        return made;
    }

    ViewerControls controls;
    NoProgram program;
    FakeWatchTime time;
    SoftSurfaceTable* shown = nullptr;
    std::string dir;
    std::string previousDir;
};

TEST_F(ReplayViewing, AJumpLandsOnItsFrameUnseenAndPlaysOnToTheSameScore) {
    const Replay replay = record(LONG_GAME, 11 * MINUTE, FRAME_SECONDS);
    ReplayPlayer plain(replay);
    Game alone(Build::ddraw, plain.host(), plain.clock(), [] { return new SoftSurfaceTable(Build::ddraw); });
    ASSERT_EQ(alone.initialise(), 0);
    const PlaybackResult whole = playWholeReplay(plain, alone);
    ASSERT_TRUE(whole.matched);
    ASSERT_GE(whole.frames, 9 * MINUTE) << "the game lasts nine minutes";

    const auto watching = viewer(replay);
    const int64_t lastMinute = whole.frames - MINUTE;
    controls.jumpTo(lastMinute);
    const int presentsBefore = shown->presentCount();
    watching->step();
    EXPECT_EQ(watching->frame(), lastMinute);
    EXPECT_EQ(controls.frame(), lastMinute);
    EXPECT_EQ(shown->presentCount(), presentsBefore + 1) << "only the frame jumped to is shown";

    // Back 10 s: a new game from the file's start.
    controls.jumpBy(-WATCH_JUMP_FRAMES);
    watching->step();
    EXPECT_EQ(watching->frame(), lastMinute - WATCH_JUMP_FRAMES);

    while (watching->step()) {}
    EXPECT_TRUE(watching->result().matched);
    EXPECT_EQ(watching->result().score, whole.score);
    EXPECT_EQ(watching->result().frames, whole.frames);
}

TEST_F(ReplayViewing, PHoldsThePictureAndTheFrame) {
    const Replay replay = record(readText(std::string(PLAY_SCRIPTS_DIR) + "/game.txt"), 600, 1.0 / 30);
    const auto watching = viewer(replay);
    for (int step = 0; step < 100; ++step) watching->step();
    controls.togglePause();
    const int64_t frame = watching->frame();
    const int presents = shown->presentCount();
    for (int step = 0; step < 100; ++step) watching->step();
    EXPECT_EQ(watching->frame(), frame);
    EXPECT_EQ(shown->presentCount(), presents);
    EXPECT_NE(watchStatusLine("", 0, controls).find("paused"), std::string::npos);
    controls.togglePause();
    watching->step();
    EXPECT_EQ(watching->frame(), frame + 1);
}

// The script holds the game paused with F8 from frame 750 to 810 (two seconds at 30 a second).
TEST_F(ReplayViewing, APauseInsideTheGamePassesAtTheChosenSpeed) {
    const Replay replay = record(readText(std::string(PLAY_SCRIPTS_DIR) + "/game.txt"), 900, 1.0 / 30);
    double longestStep[5] = {};
    for (const int speed : {1, 4}) {
        const auto watching = viewer(replay);
        controls.setSpeed(speed);
        while (watching->frame() < 850 && !watching->ended()) {
            const double before = time.now;
            watching->step();
            longestStep[speed] = std::max(longestStep[speed], time.now - before);
        }
    }
    EXPECT_GT(longestStep[1], 1900) << "at 1x the pause takes its two seconds";
    EXPECT_NEAR(longestStep[4], longestStep[1] / 4, longestStep[1] / 4 / 20);
}

TEST(ViewerControlsTest, JumpsStayInsideTheReplayAndAddUp) {
    ViewerControls controls;
    controls.begin(3600);
    controls.reached(300);
    int64_t frame;
    EXPECT_FALSE(controls.takeJump(frame));
    controls.jumpBy(-WATCH_JUMP_FRAMES);
    ASSERT_TRUE(controls.takeJump(frame));
    EXPECT_EQ(frame, 0);
    controls.jumpBy(WATCH_JUMP_FRAMES);
    controls.jumpBy(WATCH_JUMP_FRAMES);
    ASSERT_TRUE(controls.takeJump(frame));
    EXPECT_EQ(frame, 300 + 2 * WATCH_JUMP_FRAMES);
    controls.jumpTo(99999);
    ASSERT_TRUE(controls.takeJump(frame));
    EXPECT_EQ(frame, 3600);
    controls.setSpeed(3);
    EXPECT_EQ(controls.speed(), 1);
    controls.setSpeed(4);
    controls.reached(3599);
    EXPECT_EQ(watchStatusLine("Tester!", 1234, controls), "replay: tester. 1234  0:59 / 1:00  4x");
    EXPECT_EQ(watchEndLine(1234), "replay over: 1234");
}

}  // namespace
