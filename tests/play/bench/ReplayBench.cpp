// Replays against live play, in the same run as the busy frame: a scripted
// game played live on the real pictures, with and without recording it, and
// its recording verified as the world table's server verifies one (a new
// game on the pictures, nothing drawn on the screen), for games of about 2, 5
// and 10 minutes. Counters: frames a second, microseconds a frame, and how
// many times faster than played the verification ran.

#include "game/Game.h"
#include "game/Keys.h"
#include "graphics/soft/SoftSurfaceTable.h"
#include "replay/PicturesHash.h"
#include "replay/Player.h"
#include "replay/Recorder.h"
#include "shell/scripted/ScriptedHost.h"
#include "tests/support/TestAssets.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

constexpr double FRAME_SECONDS = 1.0 / 60;
constexpr int64_t MAX_FRAMES = 60 * 60 * 15;

// Sweeps the top of the playfield while firing: a game of about ten minutes.
std::vector<ScriptEvent> sweepScript() {
    std::vector<ScriptEvent> events = {{15, ScriptEvent::down, KEY_SPACE},
                                       {16, ScriptEvent::up, KEY_SPACE},
                                       {100, ScriptEvent::down, KEY_SHIFT},
                                       {100, ScriptEvent::down, KEY_UP},
                                       {160, ScriptEvent::up, KEY_UP}};
    int key = KEY_LEFT;
    for (int64_t frame = 200; frame < MAX_FRAMES; frame += 65, key = key == KEY_LEFT ? KEY_RIGHT : KEY_LEFT) {
        events.push_back({frame, ScriptEvent::down, key});
        events.push_back({frame + 60, ScriptEvent::up, key});
    }
    return events;
}

struct LiveRun {
    Replay replay;
    double playedSeconds = 0;  // by the game's clock
    int64_t frames = 0;
    double frameStepSeconds = 0;  // wall time inside the frame steps
};

// One game played live from the script, as quarzo-headless plays it, to its
// end or, where given, for so many minutes of play (the recording then stops there).
LiveRun playLive(const std::vector<ScriptEvent>& script, bool recording, double minutes = 0) {
    FakeClock clock;
    ScriptedHost host(clock, FRAME_SECONDS);
    host.setScript(script);
    ReplayRecorder recorder(host, clock);
    Game game(Build::ddraw, recording ? recorder.host() : host,
              recording ? recorder.clock() : static_cast<Clock&>(clock),
              [] { return new SoftSurfaceTable(Build::ddraw); });
    recorder.attach(game);
    recorder.describe(hashPictures("."), QUARZO_VERSION, REPLAY_PROGRAM_DDRAW);
    LiveRun run;
    if (game.initialise() != 0) return run;
    clock.setStep(FRAME_SECONDS);
    bool started = false;
    double startedAt = 0;
    while (host.currentFrame() < MAX_FRAMES && game.state != STATE_HISCORE &&
           !(minutes > 0 && started && clock.seconds() - startedAt >= minutes * 60)) {
        host.deliverKeys(game);
        recorder.beginFrame();
        const double before = clock.seconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        game.frameStep();
        run.frameStepSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        if (clock.seconds() == before) clock.advance(FRAME_SECONDS);
        recorder.endFrame();
        if (!started && game.state != STATE_TITLE) started = true, startedAt = before;
        if (started) ++run.frames;
    }
    run.playedSeconds = clock.seconds() - startedAt;
    game.saveUnfinishedEntry();
    run.replay = recorder.take();
    return run;
}

// The game's own pictures, in a folder of their own: a game may save score.dat there.
void enterArtFolder() {
    static const std::string dir = [] {
        const std::string copy = makeTempDir("quarzo-replay-bench");
        fs::copy(fs::path(QUARZO_ART_DIR) / "gfx", fs::path(copy) / "gfx", fs::copy_options::recursive);
        return copy;
    }();
    fs::current_path(dir);
}

const LiveRun& recordedGame(int64_t minutes) {
    enterArtFolder();
    static std::map<int64_t, LiveRun> games;
    auto found = games.find(minutes);
    if (found == games.end()) found = games.emplace(minutes, playLive(sweepScript(), true, minutes)).first;
    return found->second;
}

void livePlay(benchmark::State& state) {
    enterArtFolder();
    const std::vector<ScriptEvent> script = sweepScript();
    const bool recording = state.range(0) != 0;
    double stepSeconds = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const LiveRun run = playLive(script, recording);
        stepSeconds += run.frameStepSeconds;
        frames += run.frames;
    }
    state.counters["us_per_frame"] = 1e6 * stepSeconds / static_cast<double>(frames);
}

// The table draws nothing from the game's start (1), or, as the board's
// worker has it, from after its initialisation (0).
SurfaceTable* newTable(bool drawingNothing) {
    auto* table = new SoftSurfaceTable(Build::ddraw);
    table->setScreenDrawn(!drawingNothing);
    return table;
}

void verifyRecordedGame(benchmark::State& state) {
    const LiveRun& game = recordedGame(state.range(0));
    const bool drawingNothingFromTheStart = state.range(1) != 0;
    PlaybackResult result;
    for (auto _ : state) {
        ReplayPlayer player(game.replay);
        Game replayed(Build::ddraw, player.host(), player.clock(),
                      [&] { return newTable(drawingNothingFromTheStart); });
        if (replayed.initialise() != 0) state.SkipWithError("the pictures cannot be loaded");
        static_cast<SoftSurfaceTable*>(replayed.surfaces)->setScreenDrawn(false);
        result = playWholeReplay(player, replayed);
    }
    if (!result.matched) state.SkipWithError("the recording did not play back to its checkpoints");
    state.counters["played_minutes"] = game.playedSeconds / 60;
    state.counters["score"] = result.score;
    // Per game, over the CPU time of one verification.
    const auto perGame = benchmark::Counter::kIsIterationInvariantRate;
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(result.frames), perGame);
    state.counters["us_per_frame"] =
        benchmark::Counter(static_cast<double>(result.frames) / 1e6, perGame | benchmark::Counter::kInvert);
    state.counters["x_faster_than_played"] = benchmark::Counter(game.playedSeconds, perGame);
}

}  // namespace

// Recording off (0) and on (1).
BENCHMARK(livePlay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
// Recordings stopped after 2 and 5 minutes of play, and the whole game (0), near 10;
// the whole game also with nothing drawn from the start.
BENCHMARK(verifyRecordedGame)->Args({2, 0})->Args({5, 0})->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);
