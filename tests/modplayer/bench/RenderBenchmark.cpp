// Renders each module block by block, as the streaming thread does, and reports how many seconds
// of music one CPU second renders (music_per_cpu). The first minute of each song is timed.
#include "modplayer/ModulePlayer.h"
#include "shell/StdioFiles.h"
#include "modplayer/device/SilentWaveDevice.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace {

constexpr int SECONDS_RENDERED = 60;

// Loading and opening the device happen before the timed loop, so only cueing and rendering are
// measured.
void renderMinute(benchmark::State& state, const std::string& path) {
    SilentWaveDevice device;
    ModulePlayer player(device);
    player.setFileCallbacks(stdioFileCallbacks());
    player.openWaveOut(44100, 0);
    Module* module = player.loadModule(path.c_str());
    if (!module) {
        state.SkipWithError("cannot load the module");
        return;
    }
    // Rounds down to whole blocks. With blocks of 1024 frames, 2646000 frames give 2583 blocks, a
    // little under a minute.
    int blocks = SECONDS_RENDERED * 44100 / player.output().blockFrames();
    for (auto _ : state) {
        player.cueModule(module);
        for (int block = 0; block < blocks; ++block) player.fillBlock();
        // Keeps the compiler from dropping the rendering as unused work.
        benchmark::DoNotOptimize(player.output().ring());
    }
    // Uses the frames really rendered, not the nominal 60 seconds, so the rounding above does not
    // distort the rate.
    double musicSeconds = double(blocks) * player.output().blockFrames() / 44100.0;
    // kIsRate divides the total by the elapsed CPU time, so 2.0 would mean two seconds of music
    // per CPU second.
    state.counters["music_per_cpu"] =
        benchmark::Counter(musicSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
    player.freeModule(module);
}

void registerModule(const std::filesystem::path& path) {
    benchmark::RegisterBenchmark(path.stem().string().c_str(), renderMinute, path.string())
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(XM_CORPUS_DIR))
        if (entry.path().extension() == ".xm") paths.push_back(entry.path());
    // Directory order is unspecified, and sorting keeps reports comparable between runs.
    std::sort(paths.begin(), paths.end());
    // Inserted after the sort so that it runs first. It is left out when the file does not exist.
    if (std::filesystem::exists(MUSIC_XM_PATH)) paths.insert(paths.begin(), MUSIC_XM_PATH);
    for (const auto& path : paths) registerModule(path);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
