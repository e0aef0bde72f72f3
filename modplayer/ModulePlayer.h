#pragma once

#include "modplayer/FileCallbacks.h"
#include "modplayer/Module.h"
#include "modplayer/PlayState.h"
#include "modplayer/WaveOutput.h"

class WaveDevice;

// The module player: file callbacks, one wave-out device, at most one playing module, its
// channels and voices. The programs use one for the whole process (see Player.h); tests and
// tools make their own.
class ModulePlayer {
public:
    explicit ModulePlayer(WaveDevice& device) : output_(device, state_) {}

    // Stores the five callbacks when all are given; clears all five when any is missing.
    void setFileCallbacks(FileOpenFn open, FileCloseFn close, FileReadFn read, FileSeekFn seek, FileTellFn tell);
    void setFileCallbacks(const FileCallbacks& files);
    // Opens the device for 16-bit stereo at sampleRate; the second argument is not used.
    bool openWaveOut(int sampleRate, int reserved = 0);
    void closeWaveOut();
    // Reads an XM file through the callbacks; none when it cannot be opened or is rejected.
    Module* loadModule(const char* fileName, SampleProvider sampleProvider = nullptr);
    // Stops whatever plays, rewinds module, renders the whole ring and starts streaming it.
    // False for no module, or while wave-out is not open.
    bool playModule(Module* module);
    // Stops the streaming of whatever plays (module only has to be given).
    bool stopModule(Module* module);
    // Stops whatever plays and releases module.
    bool freeModule(Module* module);

    // Rewinds module and makes it current without starting the device or the thread, for
    // rendering block by block with fillBlock (after openWaveOut).
    bool cueModule(Module* module);
    void fillBlock() { output_.fillBlock(); }

    const WaveOutput& output() const { return output_; }
    PlayState& state() { return state_; }

private:
    FileCallbacks files_;
    PlayState state_;
    WaveOutput output_;
};
