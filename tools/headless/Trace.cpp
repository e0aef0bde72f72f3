/*
 * Reports on a running game for the headless tool: its state as JSON on stdout, its screen as
 * bitmap files.
 */
#include "tools/headless/Trace.h"

#include "game/Game.h"
#include "graphics/soft/SoftSurfaceTable.h"

#include <cstdio>

void printTrace(long long frame, const Game& game) {
    std::printf(
        "{\"frame\":%lld,\"state\":%d,\"level\":%d,\"score\":%d,\"lives\":%d,\"energy\":%.2f,"
        "\"time\":\"%d:%02d\",\"titlePage\":%d,\"shotCount\":%d,\"fallingBlocks\":%d,\"entryRow\":%d}\n",
        frame, game.state.load(), game.level, game.score, game.lives.load(), game.energy, game.timeMinutes.load(),
        game.timeSeconds.load(), game.titlePage, game.shotCount, game.fallingBlocks ? game.fallingBlocks->count : 0,
        game.entryRow);
}

void takeDueShots(long long frame, const SoftSurfaceTable& soft, std::map<long long, std::string>& shots) {
    // The map is ordered by frame, so only its front needs testing: with shots at 5 and 9, frame 7
    // writes the first and keeps the second. A failed write is erased too, so it is reported once.
    while (!shots.empty() && shots.begin()->first <= frame) {
        if (!writeBitmap(shots.begin()->second, soft.screenImage()))
            std::fprintf(stderr, "quarzo-headless: cannot write %s\n", shots.begin()->second.c_str());
        shots.erase(shots.begin());
    }
}
