#pragma once

#include <cstdint>

struct Sample;

// One mixer voice. Voice i and voice i + 32 serve channel i: a new note takes the other one
// while the old sound fades out on the first.
struct Voice {
    int index = 0;
    int volume = 0;                  // 0..127
    int panning = 0;                 // 0..255
    uint32_t startOffset = 0;        // where the next triggered note starts
    const Sample* sample = nullptr;  // none: idle
    int targetLeft = 0;
    int targetRight = 0;
    uint32_t positionInt = 0;
    uint32_t positionFrac = 0;  // units of 2^-32
    uint32_t stepFrac = 0;
    uint32_t stepInt = 1;  // below 256; the whole step is never 0
    int direction = 0;     // 1 forward, 2 backward
    int lastTargetLeft = 0, lastTargetRight = 0;
    int currentLeft = 0, currentRight = 0;      // gain reached, 8 fraction bits
    float rampStepLeft = 0, rampStepRight = 0;  // per frame, units of 1/255
    int rampFramesLeft = 0;
};

constexpr int VOICE_FORWARD = 1;
constexpr int VOICE_BACKWARD = 2;
