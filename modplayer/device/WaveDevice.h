#pragma once

#include <cstdint>

// The platform's wave-out device as the player uses it: one buffer, the whole ring, played in an
// endless loop. Each program supplies the implementation (winmm on Windows); tests use one whose
// play position they move.
class WaveDevice {
public:
    virtual ~WaveDevice() = default;

    // Opens the default output for PCM at sampleRate with the given channels and bits per
    // sample. False when there is no device.
    virtual bool open(int sampleRate, int channels = 2, int bits = 16) = 0;

    // Sets up one header over buffer (byteLength bytes) that loops for ever. The buffer stays
    // the caller's and must live until reset() or close().
    virtual bool prepare(void* buffer, uint32_t byteLength) = 0;

    // Queues the prepared buffer: playing starts and loops over it from now on.
    virtual void write() = 0;

    // Bytes played since write(), as a 32-bit count that wraps.
    virtual uint32_t position() = 0;

    // Releases the header set up by prepare(); the device may go on playing the buffer.
    virtual void unprepare() = 0;

    // Stops playing and gives the buffer back.
    virtual void reset() = 0;

    // Closes the device; harmless when it is not open.
    virtual void close() = 0;

    // Called on the streaming thread as it starts, so that it can keep up with the device
    // (time-critical priority on Windows).
    virtual void raiseThreadPriority() {}

    // Silences what the device plays, or gives it back its level, from now on and for a device
    // opened later; where the platform can. The music's own level is not touched.
    virtual void setMuted(bool /*muted*/) {}
};

// The process-wide player's device; each program that uses the process-wide player defines it.
WaveDevice& systemWaveDevice();
