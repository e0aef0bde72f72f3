#pragma once

// The process-wide module player of the programs, over systemWaveDevice().

#include "modplayer/FileCallbacks.h"
#include "modplayer/Module.h"

void setFileCallbacks(FileOpenFn open, FileCloseFn close, FileReadFn read, FileSeekFn seek, FileTellFn tell);
bool openWaveOut(int sampleRate, int reserved);
void closeWaveOut();
// Silences the wave-out device, or gives it back its level (M in the programs).
void muteWaveOut(bool muted);
Module* loadModule(const char* fileName, SampleProvider sampleProvider);
bool playModule(Module* module);
bool stopModule(Module* module);
bool freeModule(Module* module);
