/*
 * Plays a recorded replay through the game and turns the outcome into an exit code and a line of
 * JSON. runReplay reads and unpacks the file, checks the picture hash, then gives the game the
 * player's own host and clock and steps it until the player has ended. Refusals go to stderr,
 * which keeps them out of the JSON on stdout.
 */
#include "tools/headless/ReplayRun.h"

#include "game/Game.h"
#include "graphics/soft/SoftSurfaceTable.h"
#include "replay/PackedFile.h"
#include "replay/PicturesHash.h"
#include "replay/Player.h"
#include "replay/Rules.h"
#include "tools/headless/Trace.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

int refuse(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "quarzo-headless: %s: %s\n", path.c_str(), reason.c_str());
    return 2;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return error = "cannot read it", false;
    const std::streamoff size = file.tellg();
    // Opening at the end makes tellg() the file's size, so an oversized file is refused before any
    // of it is read; a failed tellg() gives -1 and ends here too.
    if (size < 0 || static_cast<uint64_t>(size) > MAX_REPLAY_FILE_BYTES) return error = "too large for a replay", false;
    file.seekg(0);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

void printResult(const PlaybackResult& result) {
    char difference[24] = "null";
    if (result.firstDifference >= 0)
        std::snprintf(difference, sizeof difference, "%lld", (long long)result.firstDifference);
    std::printf("{\"matched\":%s,\"score\":%d,\"level\":%d,\"frames\":%lld,\"firstDifference\":%s}\n",
                result.matched ? "true" : "false", result.score, result.level, (long long)result.frames, difference);
}

}  // namespace

int runReplay(Options& options) {
    const std::string& path = options.replayFile;
    std::vector<uint8_t> bytes;
    std::string error;
    Replay replay;
    if (!readFile(path, bytes, error) || !readReplay(bytes.data(), bytes.size(), replay, error))
        return refuse(path, error);
    // main has already entered options.dir, so "." is the pictures folder.
    if (hashPictures(".") != replay.header.picturesHash) return refuse(path, "recorded with other pictures");

    ReplayPlayer player(replay);
    // The build comes from the recording; options.build plays no part here.
    const Build build = replayBuild(replay.header);
    Game game(build, player.host(), player.clock(), [build] { return new SoftSurfaceTable(build); });
    if (game.initialise() != startedResult(build))
        return refuse(path, "the game cannot start with the pictures in " + options.dir);
    auto& soft = *static_cast<SoftSurfaceTable*>(game.surfaces);
    soft.setScreenDrawn(!options.shots.empty());
    long long shown = -1;
    auto afterStep = [&] {
        const long long frame = player.result().frames - 1;
        // A step that completes no frame leaves the index unchanged and is skipped. With no frames
        // yet, 0 - 1 equals the initial -1, so nothing is printed.
        if (frame == shown) return;
        shown = frame;
        if (options.trace) printTrace(frame, game);
        takeDueShots(frame, soft, options.shots);
    };
    player.begin(game);
    afterStep();
    while (!player.ended()) {
        player.step(game);
        afterStep();
    }
    printResult(player.result());
    return player.result().matched ? 0 : 1;
}
