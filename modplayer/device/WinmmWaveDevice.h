#pragma once

// The wave-out device of the Windows programs: winmm's wave mapper playing
// one header that loops over the whole ring for ever.

#include "modplayer/device/WaveDevice.h"

#include <windows.h>
#include <mmsystem.h>

class WinmmWaveDevice final : public WaveDevice {
public:
    bool open(int sampleRate, int channels, int bits) override;
    bool prepare(void* buffer, uint32_t byteLength) override;
    void write() override;
    uint32_t position() override;
    void unprepare() override;
    void reset() override;
    void close() override;
    void raiseThreadPriority() override;
    void setMuted(bool muted) override;

private:
    void applyMute();

    HWAVEOUT device = nullptr;
    WAVEHDR header{};
    bool muted = false;
    DWORD volume = 0xFFFFFFFF;  // the device's own, while muted
};
