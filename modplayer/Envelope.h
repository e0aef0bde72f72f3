#pragma once

#include "modplayer/Module.h"

struct Channel;
struct EnvelopeState;

// The points and flags of one of an instrument's two envelopes.
struct EnvelopeShape {
    const EnvelopePoint* points;
    int count;
    int sustain;
    int loopStart;
    int loopEnd;
    int type;  // bit 0 on, bit 1 sustain, bit 2 loop
};

EnvelopeShape volumeShape(const Instrument& instrument);
EnvelopeShape panningShape(const Instrument& instrument);

// One tick of an envelope; the sustain point holds until the channel's key is released.
void envelopeStep(EnvelopeState& envelope, const EnvelopeShape& shape, const Channel& channel);

// Jumps the envelope to tick position (effect Lxx).
void setEnvelopePosition(EnvelopeState& envelope, const EnvelopeShape& shape, int position);
