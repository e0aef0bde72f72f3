#pragma once

// The background music in the browser: the module player renders "music.xm"
// block by block, exactly as the programs fill their ring, and each block
// goes to the page's Web Audio output at the audio context's sample rate.
// Without audio or without the file the game runs silently.

#include "modplayer/ModulePlayer.h"
#include "modplayer/device/SilentWaveDevice.h"

// The page's audio output as the player's device: only its rate matters,
// since blocks are handed over as they are rendered instead of looping a ring.
class WebAudioDevice final : public SilentWaveDevice {
public:
    bool open(int sampleRate, int channels, int bits) override;
};

class WebMusic {
public:
    WebMusic() : player(device) {}
    ~WebMusic();

    // Opens the page's audio output and cues the module; false when silent.
    bool start();
    // Renders blocks until the output holds enough to play on.
    void topUp();

private:
    WebAudioDevice device;
    ModulePlayer player;
    Module* module = nullptr;
};
