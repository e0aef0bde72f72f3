/*
 * Renders the module block by block into the player's ring and hands each finished block to the
 * page's audio. start() settles the sample rate and loads the module, and topUp() does nothing
 * until a module is loaded.
 */
#include "shell/web/WebMusic.h"

#include "shell/StdioFiles.h"

#include <emscripten.h>

namespace {

EM_JS(int, audioSampleRate, (), { return Module.quarzoAudio.open(); });
EM_JS(int, audioWantsMore, (), { return Module.quarzoAudio.wantsMore(); });
// HEAP16 counts in 16-bit samples, so the byte address is halved; 100 stereo frames take 200
// samples. slice() copies them, so the ring block may be overwritten afterwards.
EM_JS(void, audioQueueBlock, (const int16_t* samples, int frames),
      { Module.quarzoAudio.queue(HEAP16.slice(samples >> 1, (samples >> 1) + frames * 2)); });

}  // namespace

bool WebAudioDevice::open(int sampleRate, int channels, int bits) {
    return channels == 2 && bits == 16 && sampleRate == audioSampleRate();
}

WebMusic::~WebMusic() {
    if (module) player.freeModule(module);
    player.closeWaveOut();
}

bool WebMusic::start() {
    const int rate = audioSampleRate();
    if (rate <= 0) return false;
    player.setFileCallbacks(stdioFileCallbacks());
    if (!player.openWaveOut(rate)) return false;
    module = player.loadModule("music.xm");
    return module && player.cueModule(module);
}

void WebMusic::topUp() {
    if (!module) return;
    const WaveOutput& output = player.output();
    while (audioWantsMore()) {
        // Read before fillBlock(), to name the block about to be rendered.
        const int block = output.writeBlock();
        player.fillBlock();
        audioQueueBlock(output.ringBlock(block), output.blockFrames());
    }
}
