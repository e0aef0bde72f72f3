#include "tools/assetgen/music/Instruments.h"

#include <cmath>

#include "tools/assetgen/music/Synth.h"

namespace {

// A cycle of 32 samples played at C-4's rate (8363 Hz) is 261.3 Hz, two cents under middle C:
// a longer cycle is raised by octaves through the relative note, and finetune 2 adds the two cents.
const int8_t CYCLE_FINETUNE = 2;
// One-shot drums are made at the rate a C-4 with relative note 12 plays them.
const double DRUM_RATE = 16726;

XmSample quantise(const std::vector<float>& wave, uint8_t bits) {
    XmSample s;
    s.bits = bits;
    const double scale = bits == 16 ? 32767 : 127;
    s.data.reserve(wave.size());
    for (float v : wave) s.data.push_back(static_cast<int16_t>(std::lround(v * scale)));
    return s;
}

// A looped wave whose cycle is `cycleLength` samples (a power of two from 32 up).
XmSample cycleSample(const std::vector<float>& wave, int cycleLength) {
    XmSample s = quantise(wave, 8);
    s.loop = true;
    s.loopStart = 0;
    s.loopLength = static_cast<uint32_t>(s.data.size());
    s.finetune = CYCLE_FINETUNE;
    for (int n = 32; n < cycleLength; n *= 2) s.relativeNote = static_cast<int8_t>(s.relativeNote + 12);
    return s;
}

XmSample drumSample(const std::vector<float>& wave) {
    XmSample s = quantise(wave, 16);
    s.relativeNote = 12;
    return s;
}

XmEnvelope envelope(std::vector<XmEnvelopePoint> points, int sustain = -1, int loopStart = -1, int loopEnd = -1) {
    XmEnvelope e;
    e.points = std::move(points);
    e.sustain = sustain;
    e.loopStart = loopStart;
    e.loopEnd = loopEnd;
    return e;
}

XmInstrument instrument(const char* name, XmSample sample, uint8_t volume, uint8_t panning, XmEnvelope env,
                        uint16_t fadeout) {
    XmInstrument ins;
    ins.name = name;
    ins.sample = std::move(sample);
    ins.sample.volume = volume;
    ins.sample.panning = panning;
    ins.volumeEnvelope = std::move(env);
    ins.fadeout = fadeout;
    return ins;
}

void autoVibrato(XmInstrument& ins, uint8_t sweep, uint8_t depth, uint8_t rate) {
    ins.vibratoType = 0;  // sine
    ins.vibratoSweep = sweep;
    ins.vibratoDepth = depth;
    ins.vibratoRate = rate;
}

}  // namespace

std::vector<XmInstrument> buildInstruments() {
    using synth::pulseCycle;
    using synth::pulseSweep;
    std::vector<XmInstrument> set;

    // Lead: a slowly sweeping pulse, held at the sustain point, released with a short fade and
    // a vibrato that creeps in as the note is held.
    const XmSample leadWave = cycleSample(pulseSweep(32, 256, 0.16, 0.5), 32);
    XmInstrument lead = instrument("lead", leadWave, 48, 0x68, envelope({{0, 64}, {4, 56}, {24, 46}}, 2), 1200);
    autoVibrato(lead, 40, 6, 20);
    set.push_back(lead);

    // Echo: the lead again, softer, from the other side.
    XmInstrument echo = instrument("echo", leadWave, 22, 0xB0, envelope({{0, 56}, {6, 48}, {24, 40}}, 2), 1000);
    autoVibrato(echo, 40, 6, 20);
    set.push_back(echo);

    // Arpeggio chords: a thin pulse with a plucked attack that settles.
    set.push_back(instrument("arp", cycleSample(pulseCycle(32, 0.25), 32), 34, 0xA8,
                             envelope({{0, 64}, {3, 44}, {14, 32}}, 2), 2000));

    // Gated chords for the break: the envelope loops, pulsing in eighth notes.
    set.push_back(instrument("gate", cycleSample(pulseSweep(64, 16, 0.25, 0.45), 64), 30, 0x98,
                             envelope({{0, 64}, {2, 48}, {10, 14}, {12, 64}}, -1, 1, 3), 1500));

    // Bass: a wide pulse sweep, punchy attack, quick release.
    set.push_back(instrument("bass", cycleSample(pulseSweep(128, 32, 0.3, 0.5), 128), 46, 0x80,
                             envelope({{0, 64}, {6, 50}, {20, 40}}, 2), 4000));

    set.push_back(instrument("kick", drumSample(synth::kick(DRUM_RATE)), 64, 0x80, XmEnvelope{}, 0));
    set.push_back(instrument("snare", drumSample(synth::snare(DRUM_RATE)), 52, 0x78, XmEnvelope{}, 0));
    set.push_back(instrument("tom", drumSample(synth::tom(DRUM_RATE)), 50, 0x80, XmEnvelope{}, 0));

    // Hats and crash: one looped noise, shaped by envelopes that end silent.
    const XmSample hiss = cycleSample(synth::noise(8192), 32);
    set.push_back(instrument("hat", hiss, 30, 0x60, envelope({{0, 64}, {2, 24}, {5, 0}}), 0));
    set.push_back(instrument("ohat", hiss, 26, 0x60, envelope({{0, 56}, {5, 30}, {16, 0}}), 0));
    set.push_back(instrument("crash", hiss, 30, 0x90, envelope({{0, 64}, {8, 36}, {70, 0}}), 0));

    // Triangle lead for the break: soft attack, deeper vibrato, longer release.
    XmInstrument tri = instrument("tri", cycleSample(synth::triangleCycle(64), 64), 60, 0x70,
                                  envelope({{0, 0}, {3, 64}, {16, 54}}, 2), 700);
    autoVibrato(tri, 30, 10, 18);
    set.push_back(tri);

    // Saw for the solo's fast runs: bright and short.
    XmInstrument saw = instrument("saw", cycleSample(synth::sawCycle(32), 32), 40, 0x70,
                                  envelope({{0, 64}, {3, 40}, {10, 30}}, 2), 2500);
    autoVibrato(saw, 20, 4, 22);
    set.push_back(saw);
    return set;
}
