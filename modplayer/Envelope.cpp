#include "modplayer/Envelope.h"

#include "modplayer/Channel.h"

#include <algorithm>

namespace {

// Point values are 0..64, so a well-formed envelope never leaves this range; a malformed one
// (points out of order) must not run the accumulator out of its integer.
int clampAccumulator(int64_t accumulator) { return int(std::clamp<int64_t>(accumulator, 0, int64_t(64) << 16)); }

int slopeBetween(const EnvelopePoint& from, const EnvelopePoint& to) {
    int dx = to.x - from.x;
    return dx == 0 ? 0 : (to.y - from.y) * 65536 / dx;
}

enum class Reached { HELD, MOVED_ON, NEXT_DUE };

// At point pointIndex: loops back, ends, holds at the sustain point or sets out for the next point.
// The next point is due at once when its x is not beyond the tick (points at one tick, or out of
// order): the envelope steps there rather than wait for a tick it has passed.
Reached reachPoint(EnvelopeState& envelope, const EnvelopeShape& shape, const Channel& channel) {
    int i = envelope.pointIndex;
    if ((shape.type & 4) && i == shape.loopEnd) {
        i = shape.loopStart;
        envelope.pointIndex = i;
        envelope.tick = shape.points[i].x;
    }
    if (i == shape.count - 1) {
        envelope.value = shape.points[i].y;
        envelope.done = 1;
        return Reached::HELD;
    }
    if ((shape.type & 2) && i == shape.sustain && !channel.keyOff) {
        envelope.value = shape.points[i].y;
        return Reached::HELD;
    }
    envelope.slope = slopeBetween(shape.points[i], shape.points[i + 1]);
    envelope.accumulator = shape.points[i].y * 65536;
    envelope.pointIndex = i + 1;
    envelope.value = shape.points[i].y;
    return shape.points[i + 1].x <= envelope.tick ? Reached::NEXT_DUE : Reached::MOVED_ON;
}

}  // namespace

EnvelopeShape volumeShape(const Instrument& instrument) {
    return {instrument.volumePoints.data(), instrument.volumePointCount, instrument.volumeSustain,
            instrument.volumeLoopStart,     instrument.volumeLoopEnd,    instrument.volumeType};
}

EnvelopeShape panningShape(const Instrument& instrument) {
    return {instrument.panningPoints.data(), instrument.panningPointCount, instrument.panningSustain,
            instrument.panningLoopStart,     instrument.panningLoopEnd,    instrument.panningType};
}

void envelopeStep(EnvelopeState& envelope, const EnvelopeShape& shape, const Channel& channel) {
    int i = envelope.pointIndex;
    if (i >= shape.count) {
        envelope.value = envelope.accumulator >> 16;
        envelope.tick += 1;
        return;
    }
    if (envelope.tick < shape.points[i].x) {
        envelope.accumulator = clampAccumulator(int64_t(envelope.accumulator) + envelope.slope);
        envelope.value = envelope.accumulator >> 16;
        envelope.tick += 1;
        return;
    }
    // Each point is passed at most once a tick, so a loop of points at one tick cannot spin.
    Reached reached = reachPoint(envelope, shape, channel);
    for (int passed = 1; reached == Reached::NEXT_DUE && passed < shape.count; ++passed)
        reached = reachPoint(envelope, shape, channel);
    if (reached != Reached::HELD) envelope.tick += 1;
}

void setEnvelopePosition(EnvelopeState& envelope, const EnvelopeShape& shape, int position) {
    if (shape.count < 1) return;
    int j = 0;
    while (position > shape.points[j + 1].x && j < shape.count) j += 1;
    envelope.pointIndex = j;
    if (j >= shape.count - 1) {
        envelope.value = shape.points[shape.count - 1].y;
        envelope.done = 1;
        return;
    }
    const EnvelopePoint& from = shape.points[j];
    envelope.done = 0;
    envelope.tick = position;
    envelope.slope = slopeBetween(from, shape.points[j + 1]);
    envelope.pointIndex = j + 1;
    envelope.accumulator = clampAccumulator(int64_t(from.y) * 65536 + int64_t(position - from.x) * envelope.slope);
    envelope.value = envelope.accumulator >> 16;
}
