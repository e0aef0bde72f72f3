// Feeds arbitrary bytes to the XM loader as music.xm and plays what loads for two minutes of song.
// The low output rate keeps the song time cheap while steps, ramps and loop turns stay extreme.
#include "modplayer/ModulePlayer.h"
#include "modplayer/device/SilentWaveDevice.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int RATE = 1000;
constexpr int SECONDS = 120;

struct Input {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    bool open = false;
};

Input input;

void* openInput(const char*) {
    input.position = 0;
    input.open = true;
    return &input;
}

int closeInput(void*) {
    input.open = false;
    return 0;
}

int readInput(void* buffer, int count, void*) {
    size_t available = input.position < input.size ? input.size - input.position : 0;
    size_t n = std::min(available, size_t(std::max(count, 0)));
    if (n) std::memcpy(buffer, input.data + input.position, n);
    input.position += n;
    return int(n);
}

int seekInput(void*, int32_t offset, int8_t origin) {
    int64_t target = (origin == 1 ? int64_t(input.position) : 0) + offset;
    if (target < 0) return -1;
    input.position = size_t(target);
    return 0;
}

int32_t tellInput(void*) { return int32_t(input.position); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    input = Input{data, size, 0, false};
    SilentWaveDevice device;
    ModulePlayer player(device);
    player.setFileCallbacks(openInput, closeInput, readInput, seekInput, tellInput);
    if (!player.openWaveOut(RATE, 0)) __builtin_trap();
    Module* module = player.loadModule("music.xm");
    if (input.open) __builtin_trap();  // the loader must always close its file
    if (!module) return 0;
    player.cueModule(module);
    int blocks = SECONDS * 1000 / 20;
    for (int block = 0; block < blocks; ++block) player.fillBlock();
    player.freeModule(module);
    return 0;
}
