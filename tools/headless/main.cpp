// quarzo-headless: runs the game on the soft surface table with a scripted
// host and a fake clock, from a folder holding gfx/ (and score.dat if any).

#include "game/Game.h"
#include "graphics/soft/SoftSurfaceTable.h"
#include "core/FakeClock.h"
#include "replay/PackedFile.h"
#include "replay/PicturesHash.h"
#include "replay/Recorder.h"
#include "shell/scripted/ScriptedHost.h"
#include "tools/headless/Options.h"
#include "tools/headless/ReplayRun.h"
#include "tools/headless/Trace.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Texts the programs' shells show when the start fails.
constexpr char GDI_START_FAILED[] = "there is a problem. cant init the game.";
constexpr char DDRAW_START_FAILED[] = "Cant Init the Game. Exitcode: %i";

bool readScript(const std::string& path, std::vector<ScriptEvent>& events) {
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "quarzo-headless: cannot read %s\n", path.c_str());
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    if (!parseScript(text.str(), events, error)) {
        std::fprintf(stderr, "quarzo-headless: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

// The start failed: the texts of both message boxes, and the program's result.
int reportFailedStart(const Options& options, const ScriptedHost& host, int result) {
    for (const std::string& text : host.errors()) std::fprintf(stderr, "%s\n", text.c_str());
    if (options.build == Build::ddraw) {
        std::fprintf(stderr, DDRAW_START_FAILED, result);
        std::fprintf(stderr, "\n");
        return result;
    }
    std::fprintf(stderr, "%s\n", GDI_START_FAILED);
    return 1;  // gdi's start result is 0 on failure; an exit code of 0 would read as success
}

// --record: the first game the script plays, or as much of it as the run reached in its frames.
bool writeRecording(const std::string& path, ReplayRecorder& recorder) {
    const Replay replay = recorder.take();
    if (replay.header.frames == 0) {
        std::fprintf(stderr, "quarzo-headless: no game started, so %s was not written\n", path.c_str());
        return false;
    }
    const std::vector<uint8_t> bytes = writeReplay(replay);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
        !file.flush()) {
        std::fprintf(stderr, "quarzo-headless: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        usage();
        return 2;
    }
    std::vector<ScriptEvent> script;
    if (!options.inputFile.empty() && !readScript(fs::absolute(options.inputFile).string(), script)) return 2;
    std::error_code error;
    fs::current_path(options.dir, error);
    if (error) {
        std::fprintf(stderr, "quarzo-headless: cannot enter %s\n", options.dir.c_str());
        return 2;
    }

    if (!options.replayFile.empty()) return runReplay(options);

    FakeClock clock;
    ScriptedHost host(clock, options.dt);
    host.setScript(std::move(script));
    const Build build = options.build;
    ReplayRecorder recorder(host, clock);
    bool recording = !options.recordFile.empty();
    Game game(build, recording ? recorder.host() : host, recording ? recorder.clock() : static_cast<Clock&>(clock),
              [build] { return new SoftSurfaceTable(build); });
    recorder.attach(game);
    if (recording)
        recorder.describe(hashPictures("."), QUARZO_VERSION,
                          build == Build::gdi ? REPLAY_PROGRAM_GDI : REPLAY_PROGRAM_DDRAW);
    if (!options.ticket.empty()) recorder.runUnderTicket(options.ticket, static_cast<int32_t>(options.seed));

    const int result = game.initialise();
    const int success = build == Build::ddraw ? 0 : 1;
    if (result != success) return reportFailedStart(options, host, result);

    // From here each frame-timer reading is one frame later; sleeps move the clock too.
    clock.setStep(options.dt);
    auto& soft = *static_cast<SoftSurfaceTable*>(game.surfaces);
    // A shot shows the screen at the first moment its frame is reached, also
    // during a wait inside a frame step (announcements, game over, pause).
    host.onWait = [&] { takeDueShots(host.currentFrame(), soft, options.shots); };
    for (long long frame = host.currentFrame(); frame < options.frames; frame = host.currentFrame()) {
        host.deliverKeys();
        recorder.beginFrame();
        const double before = clock.seconds();
        game.frameStep();
        // States that read no clock still take a frame's time.
        if (clock.seconds() == before) clock.advance(options.dt);
        recorder.endFrame();
        if (options.trace) printTrace(frame, game);
        takeDueShots(host.currentFrame(), soft, options.shots);
        // A recording run ends with its game: at once when it is over, or in its name entry once
        // the script has nothing more to type (the entry then ends as Enter would end it).
        if (recording && (recorder.gameEnded() || (game.entryRow > 0 && host.scriptDone()))) break;
    }
    // Ending during a name entry keeps the new row, as in the Windows programs.
    game.saveUnfinishedEntry();
    if (recording && !writeRecording(options.recordFile, recorder)) return 1;
    return 0;
}
