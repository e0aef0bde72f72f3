#pragma once

#include "modplayer/Channel.h"
#include "modplayer/Module.h"
#include "modplayer/Voice.h"

#include <array>

// What the sequencer and the mixer share while a module plays: the channels, the voices and the
// ramp length, all for one output rate.
struct PlayState {
    int outputRate = 44100;
    int rampLength = 128;  // RAMP_LEN
    float rampReciprocal = 1.0f / 128;
    // Samples interpolated and scaled in double precision: slower, the reference that the default
    // single-precision path stays within a rounding step or two of.
    bool plainMix = false;
    std::array<Channel, MAX_CHANNELS> channels{};
    std::array<Voice, MIX_VOICES> voices{};
};
