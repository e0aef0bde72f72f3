#pragma once

#include "modplayer/device/WaveDevice.h"

// A device for rendering without a sound card (xmrender, benchmarks, fuzzing): it accepts
// everything, plays nothing and never moves, so the streaming thread never renders.
class SilentWaveDevice : public WaveDevice {
public:
    bool open(int, int, int) override { return true; }
    bool prepare(void*, uint32_t) override { return true; }
    void write() override {}
    uint32_t position() override { return 0; }
    void unprepare() override {}
    void reset() override {}
    void close() override {}
};
