#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class WaveDevice;
struct Module;
struct PlayState;

// The ring the device plays in an endless loop, 100 blocks of 20 ms, and the streaming thread
// that re-renders each block as soon as the device has left it.
class WaveOutput {
public:
    static constexpr int BUFFER_MS = 1000;

    WaveOutput(WaveDevice& device, PlayState& state) : device_(device), state_(state) {}
    ~WaveOutput();
    WaveOutput(const WaveOutput&) = delete;
    WaveOutput& operator=(const WaveOutput&) = delete;

    bool open(int sampleRate);
    void close();
    // Renders the whole ring, then starts the device and the streaming thread. False when the
    // device is not open: there is no ring to render into.
    bool play(Module& module);
    // Ends the streaming thread and releases the mix buffer; the device keeps looping the ring.
    void stop();
    // Like play, but neither the device nor the thread starts: the caller renders with fillBlock.
    bool cue(Module& module);
    // Renders block writeBlock() of the current module into the ring and moves on by one.
    void fillBlock();
    void waitWhileRendering() const;

    int sampleRate() const { return rate_; }
    int blockFrames() const { return blockFrames_; }
    int ringFrames() const { return ringFrames_; }
    int blockCount() const { return blockCount_; }
    int writeBlock() const { return writeBlock_.load(); }
    bool streaming() const { return thread_.joinable(); }
    bool threadFinished() const { return threadFinished_.load(); }
    const int16_t* ring() const { return ring_.data(); }
    const int16_t* ringBlock(int block) const { return ring_.data() + size_t(block) * size_t(blockFrames_) * 2; }

private:
    bool prepareBuffers(Module& module);
    void releaseRing();
    void stream();

    WaveDevice& device_;
    PlayState& state_;
    bool deviceOpen_ = false;
    bool ringQueued_ = false;
    bool headerPrepared_ = false;
    int rate_ = 0;
    int blockFrames_ = 0;
    int ringFrames_ = 0;
    int blockCount_ = 0;
    Module* module_ = nullptr;
    std::vector<int16_t> ring_;
    std::unique_ptr<float[]> mixStorage_;
    float* mix_ = nullptr;  // mixStorage_ aligned to 16 bytes
    std::atomic<int> writeBlock_{0};
    std::thread thread_;
    std::atomic<bool> stopRequest_{false};
    std::atomic<bool> rendering_{false};
    std::atomic<bool> threadFinished_{true};
};
