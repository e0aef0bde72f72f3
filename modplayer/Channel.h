#pragma once

#include <cstdint>

struct Voice;

struct EnvelopeState {
    int tick = 0;
    int pointIndex = 0;   // the point the envelope is heading for
    int accumulator = 0;  // value with 16 fraction bits
    int value = 0;
    int slope = 0;  // accumulator change per tick
    uint8_t done = 0;
};

// What applyToVoice must do this tick.
enum UpdateFlag : uint8_t {
    UPDATE_FREQUENCY = 1,
    UPDATE_VOLUME = 2,
    UPDATE_PANNING = 4,
    UPDATE_TRIGGER = 8,
    UPDATE_STOP = 32,  // the new note starts past its sample's end: it stays silent
};

// One pattern channel: the note it plays, its envelopes and its effect memories.
struct Channel {
    uint8_t note = 0;  // 0-based
    uint8_t updateFlags = 0;
    Voice* voice = nullptr;
    int period = 0;
    int volume = 0;
    int panning = 0;
    int volumeDelta = 0;
    int periodDelta = 0;
    EnvelopeState volumeEnvelope;
    EnvelopeState panningEnvelope;
    int fadeoutVolume = 0;
    int autoVibratoPosition = 0;
    int autoVibratoSweep = 0;
    uint8_t keyOff = 0;
    uint8_t instrument = 0;      // 0-based, the one playing
    uint8_t nextInstrument = 0;  // the last instrument number in a cell: the next note takes it up
    uint8_t realNote = 0;
    int notePeriod = 0;
    uint8_t lastEffect = 0;
    // The voice step (32.32) last worked out, and the period and delta it was worked out for.
    uint64_t step = 0;
    bool stepKnown = false;
    int stepPeriod = 0, stepPeriodDelta = 0;

    int sampleOffset = 0;
    uint8_t portaDownSpeed = 0, portaUpSpeed = 0;
    uint8_t extraFinePortaDown = 0, extraFinePortaUp = 0;
    uint8_t volumeSlide = 0, panningSlide = 0;
    uint8_t retrigVolumeAction = 0, retrigInterval = 0;
    uint8_t retrigCount = 0;  // ticks counted towards the next retrigger, across rows
    int portaTarget = 0;
    uint8_t portaSpeed = 0;
    int8_t vibratoPosition = 0;
    uint8_t vibratoSpeed = 0, vibratoDepth = 0;
    int8_t tremoloPosition = 0;
    uint8_t tremoloSpeed = 0, tremoloDepth = 0;
    uint8_t tremorCount = 0, tremorOn = 0, tremorOff = 0;  // count: ticks left in the current phase
    bool tremorOpen = false;                               // the phase running: sounding or muted
    bool tremorMuted = false;                              // stays after the effect ends, until an instrument number
    int loopRow = 0;
    int loopCount = 0;
    uint8_t waveControl = 0;
    uint8_t fineVolumeUp = 0, fineVolumeDown = 0;
    uint8_t finePortaUp = 0, finePortaDown = 0;
};
