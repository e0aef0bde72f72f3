// quarzo-gdi runs the frame step on a thread of its own while the window's
// thread presents on repaint and hands the host the level timer's ticks,
// typed keys and focus changes. This drives both sides at once, on the soft table
// behind the same lock the program uses, so that ThreadSanitizer sees every
// word they share.

#include "game/Game.h"
#include "game/Keys.h"
#include "graphics/gdi/LockedSurfaceTable.h"
#include "graphics/soft/SoftSurfaceTable.h"
#include "core/FakeClock.h"
#include "tests/support/GameFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Like the Win32 host: what both threads touch is atomic. Sleeps move the
// fake clock, which only the game thread reads.
class ThreadedHost final : public GameHost {
public:
    explicit ThreadedHost(FakeClock& c) : clock(c) {}

    void* window() override { return nullptr; }
    bool keyHeld(int virtualKey) override { return focused && virtualKey == KEY_SPACE && spaceHeld; }
    void sleep(int milliseconds) override { clock.advance(milliseconds / 1000.0); }
    void startLevelTimer() override { levelTimer = true; }
    void stopLevelTimer() override { levelTimer = false; }
    int levelTimerTicks() override { return ticks.exchange(0); }
    char nextTypedCharacter() override { return typed.exchange(0); }
    int32_t calendarTime() override { return 1'000'000'000; }
    void showError(const char*) override { ++errors; }
    bool quitRequested() override { return quit; }

    std::atomic<bool> spaceHeld{true};
    std::atomic<bool> levelTimer{false};
    std::atomic<int> ticks{0};
    std::atomic<char> typed{0};
    std::atomic<bool> focused{true};
    std::atomic<int> errors{0};
    std::atomic<bool> quit{false};

private:
    FakeClock& clock;
};

TEST(GdiThreads, FrameStepsRunWhileTheWindowThreadPresentsTicksAndTypes) {
    GameFixture folder(Build::gdi);  // the test pictures, as the working directory
    FakeClock clock;
    ThreadedHost host(clock);
    Game game(Build::gdi, host, clock,
              [] { return new LockedSurfaceTable(std::make_unique<SoftSurfaceTable>(Build::gdi)); });
    ASSERT_EQ(game.initialise(), 1);
    clock.setStep(1.0 / 60);

    std::atomic<int> framesStepped{0}, framesInPlay{0};
    std::thread gameThread([&] {
        while (!host.quitRequested()) {
            game.frameStep();
            ++framesStepped;
            if (game.state == STATE_PLAY) ++framesInPlay;
        }
    });

    // The window's side: a repaint and a typed key per turn, now and then the
    // focus lost and found again, until the game has played a while (its
    // first frame slides the title out and the playfield in). While the level
    // timer runs, the countdown ticks once per few game frames, not per turn:
    // a busy machine can stall the game thread for hundreds of turns, and
    // ticks by the turn would then end every level before it played a frame.
    // It can as well stall this thread while the game plays its frames, so
    // the turns go on until the countdown has ticked too.
    const int playFrames = 30, framesPerTick = 4;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int turn = 0, ticks = 0;
    for (; (framesInPlay < playFrames || ticks == 0) && std::chrono::steady_clock::now() < deadline; ++turn) {
        game.surfaces->present();
        if (host.levelTimer && framesStepped / framesPerTick > ticks) {
            ++host.ticks;
            ++ticks;
        }
        host.typed = typedCharacter('A' + turn % 26);
        if (turn % 40 == 0) host.focused = false;
        if (turn % 40 == 1) host.focused = true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    host.quit = true;
    gameThread.join();

    EXPECT_GE(framesInPlay, playFrames) << "the game did not get from the title into play";
    EXPECT_GT(ticks, 0) << "the countdown never ticked beside the frame steps";
    auto& soft = static_cast<SoftSurfaceTable&>(static_cast<LockedSurfaceTable*>(game.surfaces)->inner());
    EXPECT_GE(soft.presentCount(), turn);
    EXPECT_EQ(host.errors, 0);
    game.release();
}

}  // namespace
