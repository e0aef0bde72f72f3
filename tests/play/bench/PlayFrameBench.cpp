// One busy frame of play: 25 falling blocks over a half-full pile, ten shots
// and a hundred particles, drawn and presented on the soft surface table.

#include "game/Blocks.h"
#include "tests/play/PlayFixture.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int PILE_TOP_ROW = 14;  // rows 14 to 26: half the grid

void buildPile(Game& game) {
    for (int column = 0; column < GRID_COLUMNS; ++column)
        for (int row = 0; row < GRID_ROWS; ++row) {
            game.setCell(column, row, row >= PILE_TOP_ROW ? CELL_LANDED : CELL_EMPTY);
            if (row >= PILE_TOP_ROW)
                game.surfaces->drawInto(game.playfieldSurface, game.blockImages->head->surface, 32 * column, 16 * row);
        }
}

// The same scene before every measured frame: what one frame moves or removes comes back.
void setScene(PlayFixture& fx) {
    Game& game = fx.game;
    game.clearPlayfield();
    buildPile(game);
    game.state = STATE_PLAY;
    game.timeMinutes = 1;
    game.timeSeconds = 59;
    game.energy = 100;
    game.lives = 3;
    game.explosionTime = 0.0;
    game.dying = 0;
    fx.placeShip(300, 120);
    for (int i = 0; i < 25; ++i) fx.addFallingBlock(i % 7 == 3 ? BLOCK_ENERGY : BLOCK_PLAIN, i % 20, 4.0 + 9 * i);
    for (int i = 0; i < 10; ++i) fx.addShot(40 + 60 * i, 60 + 14 * i, i % 2 == 0);
    game.spawnBubbles(1, 320, 200, 40, 0);
    game.spawnDebris(30, 200, 100);
    for (int i = 0; i < 10; ++i) game.spawnDust(100 + 40 * i, 150, 60);
}

void playFrame(benchmark::State& state, Build build) {
    PlayFixture fx(build);
    fx.startPlaying();
    fx.frame();  // the long first frame after the announcement
    fx.game.level = 40;
    fx.game.maxFallingBlocks = 25;  // full: no new block starts
    for (auto _ : state) {
        state.PauseTiming();
        setScene(fx);
        state.ResumeTiming();
        fx.game.playStep();
    }
}

}  // namespace

BENCHMARK_CAPTURE(playFrame, gdi, Build::gdi)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(playFrame, ddraw, Build::ddraw)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
