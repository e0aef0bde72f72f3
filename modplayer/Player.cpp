/*
 * Forwards the free functions to one shared player, except muting, which goes straight to the wave
 * device that player is built on.
 */
#include "modplayer/Player.h"

#include "modplayer/ModulePlayer.h"
#include "modplayer/device/WaveDevice.h"

namespace {

ModulePlayer& processPlayer() {
    // Constructed on the first call, not at program start; it keeps a reference to the device,
    // which must outlive it.
    static ModulePlayer player(systemWaveDevice());
    return player;
}

}  // namespace

void setFileCallbacks(FileOpenFn open, FileCloseFn close, FileReadFn read, FileSeekFn seek, FileTellFn tell) {
    processPlayer().setFileCallbacks(open, close, read, seek, tell);
}

bool openWaveOut(int sampleRate, int reserved) { return processPlayer().openWaveOut(sampleRate, reserved); }

void closeWaveOut() { processPlayer().closeWaveOut(); }

// Does not go through processPlayer(), so muting never constructs the player.
void muteWaveOut(bool muted) { systemWaveDevice().setMuted(muted); }

Module* loadModule(const char* fileName, SampleProvider sampleProvider) {
    return processPlayer().loadModule(fileName, sampleProvider);
}

bool playModule(Module* module) { return processPlayer().playModule(module); }

bool stopModule(Module* module) { return processPlayer().stopModule(module); }

bool freeModule(Module* module) { return processPlayer().freeModule(module); }
