/*
 * Puts a game in a temporary folder of test pictures, steps it by hand and clears it all away. The
 * constructor only prepares the folder; start() must run before any frame, because it initialises
 * the game and gives the clock its step.
 */
#include "tests/support/GameFixture.h"

#include "tests/support/TestAssets.h"

#include <filesystem>

namespace fs = std::filesystem;

GameFixture::GameFixture(Build build, double frameSeconds)
    : dir(makeTempDir("quarzo-test")),
      step(frameSeconds),
      host(clock, frameSeconds),
      game(build, host, clock, [build] { return new SoftSurfaceTable(build); }),
      previousDir(fs::current_path().string()) {
    writeTestAssets(dir);
    fs::current_path(dir);
}

GameFixture::~GameFixture() {
    game.release();
    // Errors are swallowed, so neither call throws out of the destructor.
    std::error_code ignored;
    fs::current_path(previousDir, ignored);
    fs::remove_all(dir, ignored);
}

// Starting takes no time; from then on every read of the clock is one frame later.
int GameFixture::start() {
    const int result = game.initialise();
    clock.setStep(step);
    return result;
}

void GameFixture::frame() {
    host.deliverKeys();
    game.frameStep();
}

void GameFixture::frames(int count) {
    for (int i = 0; i < count; ++i) frame();
}
