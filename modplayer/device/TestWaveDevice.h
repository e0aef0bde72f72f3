#pragma once

#include "modplayer/device/WaveDevice.h"

#include <atomic>
#include <cstring>
#include <vector>

// A wave device for tests: the test sets whether it opens and where playing has got to, and
// reads back what the player did with it.
class TestWaveDevice : public WaveDevice {
public:
    bool openResult = true;  // what open() answers

    int openRate = 0, openChannels = 0, openBits = 0;
    const uint8_t* buffer = nullptr;
    uint32_t bufferBytes = 0;
    std::vector<uint8_t> bufferAtWrite;  // the ring as it was when playing started
    int openCalls = 0, prepares = 0, writes = 0, unprepares = 0, resets = 0, closes = 0;
    std::atomic<uint32_t> playedBytes{0};
    std::atomic<int> priorityRaises{0};

    bool open(int sampleRate, int channels, int bits) override {
        ++openCalls;
        openRate = sampleRate;
        openChannels = channels;
        openBits = bits;
        return openResult;
    }

    bool prepare(void* ring, uint32_t byteLength) override {
        ++prepares;
        buffer = static_cast<const uint8_t*>(ring);
        bufferBytes = byteLength;
        return true;
    }

    void write() override {
        ++writes;
        bufferAtWrite.assign(buffer, buffer + bufferBytes);
    }

    uint32_t position() override { return playedBytes.load(); }
    void unprepare() override { ++unprepares; }
    void reset() override { ++resets; }
    void close() override { ++closes; }
    void raiseThreadPriority() override { ++priorityRaises; }
};
