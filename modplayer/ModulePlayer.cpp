/*
 * Connects the file callbacks, the XM loader and the wave output. A complete callback set must
 * come first, as opening the output and loading both refuse without it. A loaded module stays the
 * caller's until freeModule.
 */
#include "modplayer/ModulePlayer.h"

#include "modplayer/Stream.h"
#include "modplayer/XmLoader.h"

void ModulePlayer::setFileCallbacks(FileOpenFn open, FileCloseFn close, FileReadFn read, FileSeekFn seek,
                                    FileTellFn tell) {
    setFileCallbacks(FileCallbacks{open, close, read, seek, tell});
}

// One missing callback clears all five, so no half-filled set is ever kept.
void ModulePlayer::setFileCallbacks(const FileCallbacks& files) { files_ = files.complete() ? files : FileCallbacks{}; }

bool ModulePlayer::openWaveOut(int sampleRate, int /*reserved*/) {
    if (!files_.complete()) return false;
    return output_.open(sampleRate);
}

void ModulePlayer::closeWaveOut() { output_.close(); }

Module* ModulePlayer::loadModule(const char* fileName, SampleProvider sampleProvider) {
    if (!files_.complete() || !fileName) return nullptr;
    void* handle = files_.open(fileName);
    if (!handle) return nullptr;
    Module* module = new Module();
    module->sampleProvider = sampleProvider;
    Stream stream(files_, handle);
    bool loaded = loadXm(*module, stream);
    // Closed before the result is checked, so a failed load leaves no handle open.
    files_.close(handle);
    if (!loaded) {
        freeModule(module);
        return nullptr;
    }
    return module;
}

bool ModulePlayer::playModule(Module* module) { return module && output_.play(*module); }

bool ModulePlayer::stopModule(Module* module) {
    if (!module) return false;
    // The output stops whichever module is passed; the pointer is only tested for null.
    output_.stop();
    return true;
}

bool ModulePlayer::freeModule(Module* module) {
    if (!module) return false;
    output_.waitWhileRendering();
    stopModule(module);
    delete module;
    return true;
}

bool ModulePlayer::cueModule(Module* module) { return module && output_.cue(*module); }
