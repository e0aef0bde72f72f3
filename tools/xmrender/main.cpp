// xmrender IN.xm OUT.wav [--seconds S] [--rate HZ]
// Plays a module from its start exactly as the programs feed their ring, block after block, and
// writes it as 16-bit stereo WAV.
#include "modplayer/ModulePlayer.h"
#include "shell/StdioFiles.h"
#include "modplayer/device/SilentWaveDevice.h"
#include "tools/xmrender/WavFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// 21600 s * 48000 frames * 4 bytes is 4147200000, under the 4294967296 at which WavFile's 32-bit
// byte count would wrap.
constexpr double MAX_SECONDS = 6 * 3600;  // keeps the WAV data below 4 GiB at 48 kHz

struct Options {
    std::string input;
    std::string output;
    double seconds = 60;
    int rate = 44100;
};

bool parseNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    // The first test rejects text with no number at all, the second a number with something after
    // it, such as "60s".
    return end != text && *end == '\0';
}

bool parseOptions(int argc, char** argv, Options& options) {
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        double value = 0;
        if ((argument == "--seconds" || argument == "--rate") && i + 1 < argc) {
            if (!parseNumber(argv[++i], value)) return false;
            if (argument == "--seconds")
                options.seconds = value;
            else
                options.rate = int(value);
        } else if (positional == 0) {
            options.input = argument, ++positional;
        } else if (positional == 1) {
            options.output = argument, ++positional;
        } else {
            return false;
        }
    }
    // Both names are required. A NaN length fails these comparisons, so it is refused along with
    // zero and negative ones.
    return positional == 2 && options.seconds > 0 && options.seconds <= MAX_SECONDS;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "xmrender: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) return fail("usage: xmrender IN.xm OUT.wav [--seconds S] [--rate HZ]");
    SilentWaveDevice device;
    ModulePlayer player(device);
    player.setFileCallbacks(stdioFileCallbacks());
    if (!player.openWaveOut(options.rate, 0)) return fail("unsupported rate " + std::to_string(options.rate));
    // Once loaded, the module is freed by hand on each way out below.
    Module* module = player.loadModule(options.input.c_str());
    if (!module) return fail("cannot read " + options.input + " as an XM module");
    player.cueModule(module);

    WavFile wav;
    if (!wav.open(options.output, options.rate)) {
        player.freeModule(module);
        // open() can fail on the header after fopen has already created the file, so a partial
        // output may be there to remove.
        std::remove(options.output.c_str());
        return fail("cannot write " + options.output);
    }
    const WaveOutput& output = player.output();
    // Fractions of a frame are dropped: 0.5 s at 44100 Hz gives 22050 frames.
    long long framesLeft = (long long)(options.seconds * options.rate);
    bool written = true;
    while (framesLeft > 0 && written) {
        // fillBlock() is given no index, so the block about to be filled is noted first and read
        // back from the ring afterwards.
        int block = output.writeBlock();
        player.fillBlock();
        // The last block is cut to what is left: with 1000 frames to go and a block of 1024, 1000
        // are written and the loop ends.
        int frames = int(std::min<long long>(framesLeft, output.blockFrames()));
        written = wav.writeFrames(output.ringBlock(block), frames);
        framesLeft -= frames;
    }
    player.freeModule(module);
    // finish() stands first so that it runs even after a failed write; the other order would
    // short-circuit past it and leave the closing to the destructor, after the remove.
    if (!wav.finish() || !written) {
        std::remove(options.output.c_str());
        return fail("cannot write " + options.output);
    }
    return 0;
}
