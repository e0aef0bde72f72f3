// Feeds arbitrary bytes to the replay reader, and plays back whatever it
// accepts; bytes that are no replay file are also played as a raw tape, so the
// player meets every order of records. Neither may crash, read outside a
// buffer or hang: playback ends at the tape's end, its frame count, or the
// first record the game did not ask for.
#include "game/Game.h"
#include "graphics/soft/SoftSurfaceTable.h"
#include "replay/PackedFile.h"
#include "replay/Player.h"
#include "replay/Rules.h"
#include "tests/support/TestAssets.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void playBack(const Replay& replay) {
    ReplayPlayer player(replay);
    const Build build = replayBuild(replay.header);
    Game game(build, player.host(), player.clock(), [build] { return new SoftSurfaceTable(build); });
    if (game.initialise() != startedResult(build)) std::abort();  // the pictures were written at start-up
    static_cast<SoftSurfaceTable*>(game.surfaces)->setScreenDrawn(false);
    const PlaybackResult result = playWholeReplay(player, game);
    if (result.frames > static_cast<int64_t>(replay.header.frames) + 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string dir = makeTempDir("quarzo-replay-fuzz");
    if (!writeTestAssets(dir)) std::abort();
    std::filesystem::current_path(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Replay replay;
    std::string error;
    if (!readReplay(data, size, replay, error)) {
        replay = Replay{};
        replay.header.frames = MAX_REPLAY_FRAMES;
        replay.header.finished = size % 2 == 1;
        replay.header.counterFrequency = size % 3 == 0 ? 0 : 10'000'000;
        // Both tape layouts and both rules.
        replay.header.formatVersion = size % 4 < 2 ? REPLAY_OLDEST_FORMAT_VERSION : REPLAY_FORMAT_VERSION;
        replay.header.rules = size % 5 < 2 ? REPLAY_RULES_GDI : REPLAY_RULES_DDRAW;
        replay.tape.assign(data, data + size);
    }
    playBack(replay);
    return 0;
}
