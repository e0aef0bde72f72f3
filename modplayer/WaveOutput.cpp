/*
 * Renders a module into a ring of 16-bit stereo blocks that the device loops over. Opening fixes
 * the block and ring sizes for the rate; playing then rewinds the module, renders the ring once,
 * queues it and starts the thread. From there the thread follows the device position and refills
 * the blocks behind it through fillBlock, which runs the module's ticks and mixes the voices
 * between them. The module, mix buffer and ring are shared with that thread, so it is joined
 * before they are replaced.
 */
#include "modplayer/WaveOutput.h"

#include "modplayer/Mixer.h"
#include "modplayer/Module.h"
#include "modplayer/PlayState.h"
#include "modplayer/Sequencer.h"
#include "modplayer/device/WaveDevice.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr int BYTES_PER_FRAME = 4;
constexpr int BLOCK_MS = 20;
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(5);
// Rates outside these would give blocks or ramps of no frames.
constexpr int LOWEST_RATE = 1000;
constexpr int HIGHEST_RATE = 384000;

void sleepFor(std::chrono::milliseconds interval) { std::this_thread::sleep_for(interval); }

}  // namespace

WaveOutput::~WaveOutput() {
    stop();
    close();
}

bool WaveOutput::open(int sampleRate) {
    close();
    if (sampleRate < LOWEST_RATE || sampleRate > HIGHEST_RATE || !device_.open(sampleRate, 2, 16)) return false;
    deviceOpen_ = true;
    rate_ = sampleRate;
    state_.outputRate = sampleRate;
    // Rounded up to a multiple of 4 frames: 44100 Hz gives 882, so 884, and a ring of 88400
    // frames.
    blockFrames_ = (sampleRate * BLOCK_MS / 1000 + 3) / 4 * 4;
    ringFrames_ = (BUFFER_MS / BLOCK_MS) * blockFrames_ * 2;
    blockCount_ = ringFrames_ / blockFrames_;
    clearVoices(state_, sampleRate);
    return true;
}

void WaveOutput::close() {
    if (!deviceOpen_) return;
    stop();
    device_.reset();
    device_.close();
    deviceOpen_ = false;
    releaseRing();
}

void WaveOutput::releaseRing() {
    ringQueued_ = false;
    ring_.clear();
    ring_.shrink_to_fit();
}

bool WaveOutput::prepareBuffers(Module& module) {
    stop();
    if (!deviceOpen_) return false;
    // Voices may still point into a module released since it last played.
    clearVoices(state_, rate_);
    // After clearVoices and before any rendering: this points the channels at their voices.
    rewindModule(module, state_);
    module_ = &module;
    if (ringQueued_) device_.reset();  // the device still loops the earlier ring
    releaseRing();
    ring_.assign(size_t(ringFrames_) * 2, 0);
    // One block of floats: each block is mixed and converted before the next, and a buffer this
    // small stays in the cache (a ring of floats would be 700 KB to clear and walk through).
    mixStorage_.reset(new float[size_t(blockFrames_) * 2 + 4]());
    uintptr_t address = reinterpret_cast<uintptr_t>(mixStorage_.get());
    // Moves up to the next 16-byte boundary, at most 12 bytes for a float address, which the 4
    // spare floats cover.
    mix_ = mixStorage_.get() + ((16 - address % 16) % 16) / sizeof(float);
    writeBlock_ = 0;
    return true;
}

bool WaveOutput::cue(Module& module) { return prepareBuffers(module); }

bool WaveOutput::play(Module& module) {
    if (!prepareBuffers(module)) return false;
    device_.prepare(ring_.data(), uint32_t(ring_.size() * sizeof(int16_t)));
    headerPrepared_ = true;
    // The index starts at 0 and comes back to 0 after the last block, so the test has to follow
    // the first fill.
    do fillBlock();
    while (writeBlock_ != 0);
    device_.write();
    ringQueued_ = true;
    // stop, called while preparing, left this true; the thread would end at once.
    stopRequest_ = false;
    threadFinished_ = false;
    thread_ = std::thread([this] { stream(); });
    return true;
}

void WaveOutput::stop() {
    stopRequest_ = true;
    waitWhileRendering();
    // The join comes before the mix buffer and module_ go, since the thread uses both.
    if (thread_.joinable()) thread_.join();  // returns once the thread has set its finished flag and ended
    mixStorage_.reset();
    mix_ = nullptr;
    if (headerPrepared_) {
        device_.unprepare();
        headerPrepared_ = false;
    }
    module_ = nullptr;
}

void WaveOutput::waitWhileRendering() const {
    while (rendering_) std::this_thread::yield();
}

void WaveOutput::fillBlock() {
    if (!module_ || !mix_) return;
    Module& module = *module_;
    int block = writeBlock_;
    std::fill(mix_, mix_ + size_t(blockFrames_) * 2, 0.0f);
    for (int done = 0; done < blockFrames_;) {
        // Ticks need not end with blocks: with 882 frames per tick and 884 per block, the first
        // block takes one tick and 2 frames of the next, whose other 880 carry over.
        if (module.framesLeftInTick == 0) {
            if (module.tickRoutine) module.tickRoutine(module, state_);
            // At least one frame, or the loop would not advance.
            module.framesLeftInTick = std::max(module.framesPerTick, 1);
        }
        int frames = std::min(module.framesLeftInTick, blockFrames_ - done);
        mixVoices(state_, mix_ + size_t(done) * 2, frames);
        done += frames;
        module.framesLeftInTick -= frames;
    }
    convertBlock(ring_.data() + size_t(block) * size_t(blockFrames_) * 2, mix_, blockFrames_);
    writeBlock_ = (block + 1) % blockCount_;
}

void WaveOutput::stream() {
    threadFinished_ = false;
    device_.raiseThreadPriority();
    while (!stopRequest_) {
        uint32_t frames = device_.position() / BYTES_PER_FRAME;
        // Frame 90000 in a ring of 88400 is frame 1600, in block 1 of 884 frames. Filling stops on
        // reaching that block, which the device is still playing.
        int playingBlock = int(frames % uint32_t(ringFrames_)) / blockFrames_;
        while (writeBlock_ != playingBlock) {
            rendering_ = true;
            fillBlock();
            rendering_ = false;
        }
        sleepFor(POLL_INTERVAL);
    }
    threadFinished_ = true;
}
