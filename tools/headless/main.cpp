// quarzo-headless: runs the game on the soft surface table with a scripted
// host and a fake clock, from a folder holding gfx/ (and score.dat if any).

#include "game/Game.h"
#include "graphics/soft/SoftSurfaceTable.h"
#include "core/FakeClock.h"
#include "shell/scripted/ScriptedHost.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Texts the programs' shells show when the start fails.
constexpr char GDI_START_FAILED[] = "there is a problem. cant init the game.";
constexpr char DDRAW_START_FAILED[] = "Cant Init the Game. Exitcode: %i";

struct Options {
    Build build = Build::gdi;
    std::string dir = ".";
    long long frames = 1;
    double dt = 1.0 / 60;
    std::string inputFile;
    std::map<long long, std::string> shots;  // frame -> file
    bool trace = false;
};

void usage() {
    std::fprintf(stderr,
                 "usage: quarzo-headless [--build gdi|ddraw] [--dir PATH] [--frames N] [--dt SECONDS]\n"
                 "                       [--input FILE] [--shot FRAME=FILE.bmp]... [--trace]\n");
}

bool parseNumber(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--trace") {
            options.trace = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        double number = 0;
        if (option == "--build" && (value == "gdi" || value == "ddraw")) {
            options.build = value == "gdi" ? Build::gdi : Build::ddraw;
        } else if (option == "--dir") {
            options.dir = value;
        } else if (option == "--frames" && parseNumber(value.c_str(), number) && number >= 0) {
            options.frames = static_cast<long long>(number);
        } else if (option == "--dt" && parseNumber(value.c_str(), number) && number > 0 && number <= 10) {
            options.dt = number;
        } else if (option == "--input") {
            options.inputFile = value;
        } else if (option == "--shot" && value.find('=') != std::string::npos) {
            const size_t eq = value.find('=');
            if (!parseNumber(value.substr(0, eq).c_str(), number) || number < 0) return false;
            options.shots[static_cast<long long>(number)] = fs::absolute(value.substr(eq + 1)).string();
        } else {
            return false;
        }
    }
    return true;
}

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

void printTrace(long long frame, const Game& game) {
    std::printf(
        "{\"frame\":%lld,\"state\":%d,\"level\":%d,\"score\":%d,\"lives\":%d,\"energy\":%.2f,"
        "\"time\":\"%d:%02d\",\"titlePage\":%d,\"shotCount\":%d,\"fallingBlocks\":%d,\"entryRow\":%d}\n",
        frame, game.state.load(), game.level, game.score, game.lives.load(), game.energy, game.timeMinutes.load(),
        game.timeSeconds.load(), game.titlePage, game.shotCount, game.fallingBlocks ? game.fallingBlocks->count : 0,
        game.entryRow);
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

    FakeClock clock;
    ScriptedHost host(clock, options.dt);
    host.setScript(std::move(script));
    const Build build = options.build;
    Game game(build, host, clock, [build] { return new SoftSurfaceTable(build); });

    const int result = game.initialise();
    const int success = build == Build::ddraw ? 0 : 1;
    if (result != success) return reportFailedStart(options, host, result);

    // From here each frame-timer reading is one frame later; sleeps move the clock too.
    clock.setStep(options.dt);
    auto& soft = *static_cast<SoftSurfaceTable*>(game.surfaces);
    // A shot shows the screen at the first moment its frame is reached, also
    // during a wait inside a frame step (announcements, game over, pause).
    auto takeDueShots = [&] {
        const long long frame = host.currentFrame();
        while (!options.shots.empty() && options.shots.begin()->first <= frame) {
            if (!writeBitmap(options.shots.begin()->second, soft.screenImage()))
                std::fprintf(stderr, "quarzo-headless: cannot write %s\n", options.shots.begin()->second.c_str());
            options.shots.erase(options.shots.begin());
        }
    };
    host.onWait = [&] {
        host.deliverTimerTicks(game);
        takeDueShots();
    };
    for (long long frame = host.currentFrame(); frame < options.frames; frame = host.currentFrame()) {
        host.deliverKeys(game);
        const double before = clock.seconds();
        game.frameStep();
        // States that read no clock still take a frame's time.
        if (clock.seconds() == before) clock.advance(options.dt);
        host.deliverTimerTicks(game);
        if (options.trace) printTrace(frame, game);
        takeDueShots();
    }
    // Ending during a name entry keeps the new row, as in the Windows programs.
    game.saveUnfinishedEntry();
    return 0;
}
