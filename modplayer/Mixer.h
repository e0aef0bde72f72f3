#pragma once

#include <cstdint>

struct PlayState;

// Sets the ramp length for the output rate and idles all 64 voices.
void clearVoices(PlayState& state, int outputRate);

// Adds every active voice's next frameCount stereo frames into out and advances the voices.
void mixVoices(PlayState& state, float* out, int frameCount);

// Rounds each float to the nearest integer (ties to even) and clamps it to 16 bits.
void convertBlock(int16_t* dst, const float* src, int frameCount);
