#include "modplayer/Sequencer.h"

#include "modplayer/Effects.h"
#include "modplayer/Envelope.h"
#include "modplayer/PlayState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

struct InstrumentAndSample {
    const Instrument& instrument;
    Sample& sample;
};

const Pattern& patternInPlay(const Module& module) {
    static const Pattern none;
    size_t number = module.orderTable[size_t(module.orderPosition) & 0xFF];
    return number < module.patterns.size() ? module.patterns[number] : none;
}

// The channel's instrument and the sample its note maps to; the empty ones where there is none.
InstrumentAndSample lookUp(Module& module, const Channel& channel) {
    if (channel.instrument >= module.instruments.size()) return {module.emptyInstrument, module.emptySample};
    const Instrument& instrument = module.instruments[channel.instrument];
    uint8_t slot = instrument.noteSample[channel.note % NOTE_COUNT];
    if (slot >= SAMPLES_PER_INSTRUMENT) return {instrument, module.emptySample};
    return {instrument, *instrument.samples[slot]};
}

void runEnvelopes(Channel& channel, const Instrument& instrument) {
    if ((instrument.volumeType & 1) && !channel.volumeEnvelope.done) {
        envelopeStep(channel.volumeEnvelope, volumeShape(instrument), channel);
        channel.updateFlags |= UPDATE_VOLUME;
    }
    if ((instrument.panningType & 1) && !channel.panningEnvelope.done) {
        envelopeStep(channel.panningEnvelope, panningShape(instrument), channel);
        channel.updateFlags |= UPDATE_PANNING;
    }
}

void fadeOut(Channel& channel, const Instrument& instrument) {
    if (!channel.keyOff) return;
    channel.fadeoutVolume = std::max(0, channel.fadeoutVolume - instrument.fadeout);
    channel.updateFlags |= UPDATE_VOLUME;
}

int autoVibratoWave(int type, int position) {
    switch (type) {
        case 0: return int(std::sin(double(float(position) * 0.024543688f)) * 64);
        case 1: return position < 128 ? 64 : -64;
        case 2: return (128 - ((position + 128) % 256)) >> 1;
        case 3: return (128 - ((384 - position) % 256)) >> 1;
        default: return 0;  // no such waveform
    }
}

void autoVibrato(Channel& channel, const Instrument& instrument) {
    int amount = instrument.vibratoDepth  // most instruments have none: spare the sine
                     ? autoVibratoWave(instrument.vibratoType, channel.autoVibratoPosition) * instrument.vibratoDepth
                     : 0;
    if (instrument.vibratoSweep != 0) amount = amount * channel.autoVibratoSweep / instrument.vibratoSweep;
    channel.periodDelta += amount >> 6;
    channel.autoVibratoSweep = std::min(channel.autoVibratoSweep + 1, int(instrument.vibratoSweep));
    channel.autoVibratoPosition += instrument.vibratoRate;
    if (channel.autoVibratoPosition > 255) channel.autoVibratoPosition -= 256;
    channel.updateFlags |= UPDATE_FREQUENCY;
}

// A new note on a voice that still sounds moves the channel to the partner voice, and the old
// sound fades out where it was.
Voice& triggerNote(Channel& channel, const Sample& sample, PlayState& state) {
    Voice* voice = channel.voice;
    if (voice->sample) {
        Voice& partner =
            state.voices[voice->index < MAX_CHANNELS ? voice->index + MAX_CHANNELS : voice->index - MAX_CHANNELS];
        int partnerIndex = partner.index;
        partner = *voice;
        partner.index = partnerIndex;
        voice->volume = voice->targetLeft = voice->targetRight = 0;
        channel.voice = &partner;
        voice = &partner;
    }
    voice->sample = &sample;
    if (voice->startOffset >= sample.loopEnd()) voice->startOffset = 0;
    voice->positionInt = voice->startOffset;
    voice->positionFrac = 0;
    voice->direction = VOICE_FORWARD;
    voice->startOffset = 0;
    voice->currentLeft = voice->currentRight = voice->rampFramesLeft = 0;
    return *voice;
}

void setTargets(Voice& voice) {
    voice.targetLeft = (255 - voice.panning) * voice.volume / 255;
    voice.targetRight = voice.panning * voice.volume / 255;
}

void applyVolume(const Channel& channel, Voice& voice, const Module& module) {
    int level = channel.tremorMuted ? 0 : channel.volume + channel.volumeDelta;
    double volume = double(level) * channel.volumeEnvelope.value * channel.fadeoutVolume * module.globalVolume * 255 /
                    34359738368.0;
    voice.volume = int(std::clamp(std::trunc(volume), 0.0, 127.0));
    setTargets(voice);
}

void applyPanning(const Channel& channel, Voice& voice) {
    int distance = std::abs(channel.panning - 128);
    int panning = channel.panning + ((128 - distance) / 32) * (channel.panningEnvelope.value - 32);
    voice.panning = std::clamp(panning, 0, 255);
    setTargets(voice);
}

// The voice step for a period, 32.32 fixed point: the frequency is kept between 100 Hz and just
// under 256 samples per output frame.
uint64_t stepFor(int period, int periodDelta, const Module& module, const PlayState& state) {
    double frequency;
    if (module.linearFrequencies()) {
        float exponent = float(4608 - period + periodDelta) * (1.0f / 768.0f);
        frequency = std::trunc(8363.0 * std::pow(2.0, double(exponent)));
    } else {
        frequency = 14317056 / (period + periodDelta);
    }
    int64_t rate = state.outputRate;
    double highest = double(256 * rate - 1);
    int64_t f = !(frequency >= 100.0) ? 100 : frequency > highest ? int64_t(highest) : int64_t(frequency);
    return uint64_t(f / rate) << 32 | uint64_t(((f % rate) << 32) / rate);
}

// The frequency bit comes on every tick and the period seldom changes between ticks: the channel
// keeps the step it last worked out.
void applyFrequency(Channel& channel, Voice& voice, const Module& module, const PlayState& state) {
    if (!channel.stepKnown || channel.period != channel.stepPeriod || channel.periodDelta != channel.stepPeriodDelta) {
        channel.step = stepFor(channel.period, channel.periodDelta, module, state);
        channel.stepKnown = true;
        channel.stepPeriod = channel.period;
        channel.stepPeriodDelta = channel.periodDelta;
    }
    voice.stepInt = uint32_t(channel.step >> 32);
    voice.stepFrac = uint32_t(channel.step);
}

void applyToVoice(Channel& channel, const Sample& sample, const Module& module, PlayState& state) {
    uint8_t flags = channel.updateFlags;
    if (channel.period + channel.periodDelta == 0) flags &= ~UPDATE_FREQUENCY;
    Voice& voice = flags & UPDATE_TRIGGER ? triggerNote(channel, sample, state) : *channel.voice;
    if (flags & UPDATE_VOLUME) applyVolume(channel, voice, module);
    if (flags & UPDATE_PANNING) applyPanning(channel, voice);
    if (flags & UPDATE_FREQUENCY) applyFrequency(channel, voice, module, state);
    if (flags & UPDATE_STOP) voice.sample = nullptr;
}

// A note that takes up an instrument named on an earlier row goes on with the envelopes where
// they stand, read from the new instrument's points.
void takeUpEnvelopes(Channel& channel, const Instrument& instrument) {
    if (instrument.volumeType & 1)
        setEnvelopePosition(channel.volumeEnvelope, volumeShape(instrument), channel.volumeEnvelope.tick);
    else
        channel.volumeEnvelope.value = 64;
    if (instrument.panningType & 1)
        setEnvelopePosition(channel.panningEnvelope, panningShape(instrument), channel.panningEnvelope.tick);
    else
        channel.panningEnvelope.value = 32;
}

// Without a volume envelope a key off silences the note but does not end it.
void muteKey(Channel& channel, const Instrument& instrument) {
    if (instrument.volumeType & 1) return;
    channel.volume = 0;
    channel.updateFlags |= UPDATE_VOLUME;
}

// The cell's note, instrument and volume column: on tick 0, or on the tick a note delay names. A
// delayed cell strikes the last note when it has none, glides with nothing it holds, and mutes a
// key off without releasing it.
InstrumentAndSample startCell(Module& module, Channel& channel, const Cell& cell, bool delayed) {
    bool tonePortamento = !delayed && startsTonePortamento(cell);
    bool keyOff = cell.note == NOTE_KEY_OFF || releasesKeyByEffect(cell);
    int noteNumber = keyOff ? 0 : cell.note != 0 ? cell.note : delayed ? channel.note + 1 : 0;
    bool takesUpInstrument = false;
    InstrumentAndSample playing = lookUp(module, channel);
    if (!tonePortamento) {
        // An instrument number alone leaves the playing instrument in place until the next note.
        if (cell.instrument != 0) channel.nextInstrument = uint8_t(cell.instrument - 1);
        if (noteNumber != 0) {
            takesUpInstrument = cell.instrument == 0 && channel.instrument != channel.nextInstrument;
            channel.instrument = channel.nextInstrument;
            channel.note = uint8_t(noteNumber - 1);
        }
    }
    InstrumentAndSample found = lookUp(module, channel);
    if (takesUpInstrument) takeUpEnvelopes(channel, found.instrument);
    if (keyOff) {  // before the cell's instrument and volumes act
        if (delayed)
            muteKey(channel, found.instrument);
        else
            releaseKey(channel, found.instrument);
    }
    if (noteNumber != 0) {
        channel.realNote = uint8_t(noteNumber + found.sample.relativeNote - 1);
        channel.notePeriod = notePeriod(module, channel.realNote, found.sample.finetune);
        if (!tonePortamento) channel.period = channel.notePeriod;
        channel.updateFlags |= UPDATE_TRIGGER;
    }
    if (cell.instrument != 0) {
        // Without a note of its own the cell takes the volume and panning of the sample playing.
        const Sample& volumes = cell.note == 0 ? playing.sample : found.sample;
        if (keyOff)
            resetVolumes(channel, volumes);  // the released note keeps its envelopes and fadeout
        else
            restartInstrument(channel, volumes);
    } else if (delayed && noteNumber != 0) {
        restartEnvelopes(channel);  // at the volume and panning the channel has
    }
    if (cell.volume != 0 && !(delayed && startsTonePortamento(cell))) volumeColumnAtRowStart(channel, cell.volume);
    return found;
}

void startChannelRow(Module& module, PlayState& state, Channel& channel, const Cell& cell) {
    if (channel.lastEffect == 7 && cell.effect != 7)
        channel.volume += channel.volumeDelta;  // the last tremolo offset stays
    channel.lastEffect = cell.effect;
    channel.volumeDelta = 0;
    channel.periodDelta = 0;
    channel.updateFlags = UPDATE_FREQUENCY | UPDATE_VOLUME;
    // A delayed cell leaves the playing note alone until its tick.
    InstrumentAndSample found =
        noteDelayTick(cell) == 0 ? startCell(module, channel, cell, false) : lookUp(module, channel);
    ChannelRow row{module, state, channel, cell, found.instrument, found.sample};
    runEnvelopes(channel, found.instrument);
    fadeOut(channel, found.instrument);
    effectAtRowStart(row);
    autoVibrato(channel, found.instrument);
    applyToVoice(channel, found.sample, module, state);
}

void continueChannelRow(Module& module, PlayState& state, Channel& channel, const Cell& cell) {
    channel.volumeDelta = 0;
    channel.periodDelta = 0;
    channel.updateFlags = 0;
    // Under a pattern delay the delay counts within each repetition of the row.
    int delay = noteDelayTick(cell);
    bool delayedStart = delay != 0 && delay == module.tick % std::max(module.speed, 1);
    if (delayedStart) channel.updateFlags = UPDATE_FREQUENCY | UPDATE_VOLUME;
    InstrumentAndSample found = delayedStart ? startCell(module, channel, cell, true) : lookUp(module, channel);
    ChannelRow row{module, state, channel, cell, found.instrument, found.sample};
    runEnvelopes(channel, found.instrument);
    fadeOut(channel, found.instrument);
    if (!delayedStart) volumeColumnOnTick(channel, cell.volume);
    effectOnTick(row);
    autoVibrato(channel, found.instrument);
    applyToVoice(channel, found.sample, module, state);
}

void processRow(Module& module, PlayState& state) {
    module.nextOrder = -1;
    module.nextRow = -1;
    module.jumpInRow = false;
    module.breakInRow = false;
    module.rowInPlay = module.row;
    const Pattern& pattern = patternInPlay(module);
    for (int c = 0; c < module.playedChannels; ++c)
        startChannelRow(module, state, state.channels[c], module.cell(pattern, module.rowInPlay, c));
}

void processTick(Module& module, PlayState& state) {
    const Pattern& pattern = patternInPlay(module);
    for (int c = 0; c < module.playedChannels; ++c)
        continueChannelRow(module, state, state.channels[c], module.cell(pattern, module.rowInPlay, c));
}

// Row and order position after this row, unless an effect chose them.
void advancePosition(Module& module) {
    if (module.nextRow != -1) return;
    module.nextRow = module.row + 1;
    if (module.nextRow >= patternInPlay(module).rows) {
        module.nextOrder =
            module.orderPosition + 1 >= module.songLength ? module.restartPosition : module.orderPosition + 1;
        module.nextRow = module.startRow;
        module.startRow = 0;
    }
}

int amigaPeriod(int semitonesFromBottom) {
    return int(std::pow(2.0, double(float(semitonesFromBottom) * (1.0f / 12.0f))) * 13.375);
}

}  // namespace

int notePeriod(const Module& module, int note, int finetune) {
    if (module.linearFrequencies()) return 7680 - 64 * note - finetune / 2;
    int base = amigaPeriod(132 - note);
    if (finetune < 0 && note != 0) return base + (amigaPeriod(133 - note) - base) * -finetune / 128;
    return base - (base - amigaPeriod(131 - note)) * finetune / 128;
}

void resetVolumes(Channel& channel, const Sample& sample) {
    channel.volume = sample.volume;
    channel.panning = sample.panning;
    channel.tremorMuted = false;
    channel.updateFlags |= UPDATE_VOLUME | UPDATE_PANNING;
}

void restartEnvelopes(Channel& channel) {
    for (EnvelopeState* envelope : {&channel.volumeEnvelope, &channel.panningEnvelope}) {
        envelope->pointIndex = 0;
        envelope->tick = 0;
        envelope->slope = 0;
        envelope->done = 0;
    }
    channel.volumeEnvelope.value = 64;
    channel.panningEnvelope.value = 32;
    channel.keyOff = 0;
    channel.fadeoutVolume = 65536;
    channel.autoVibratoSweep = 0;
    channel.autoVibratoPosition = 0;
}

void restartInstrument(Channel& channel, const Sample& sample) {
    resetVolumes(channel, sample);
    restartEnvelopes(channel);
    if ((channel.waveControl & 0x0F) < 4) channel.vibratoPosition = 0;
    if ((channel.waveControl >> 4) < 4) channel.tremoloPosition = 0;
    channel.tremorCount = 0;
    channel.tremorOpen = false;
}

void releaseKey(Channel& channel, const Instrument& instrument) {
    muteKey(channel, instrument);
    channel.keyOff = 1;
}

void setTempo(Module& module, const PlayState& state, int bpm) {
    bpm = std::max(bpm, 1);
    module.framesPerTick = std::max(1, state.outputRate * 5 / (2 * bpm));
}

void rewindModule(Module& module, PlayState& state) {
    module.globalVolume = module.initialGlobalVolume;
    module.nextRow = -1;
    module.nextOrder = -1;
    module.speed = module.defaultSpeed;
    module.row = 0;
    module.orderPosition = 0;
    module.framesLeftInTick = 0;
    module.tick = 0;
    module.patternDelayTicks = 0;
    module.startRow = 0;
    setTempo(module, state, module.defaultBpm);
    for (int i = 0; i < module.playedChannels; ++i) {
        state.channels[i] = Channel{};
        state.channels[i].voice = &state.voices[i];
    }
}

void onTick(Module& module, PlayState& state) {
    if (module.tick == 0) {
        if (module.nextOrder >= 0) module.orderPosition = module.nextOrder;
        if (module.nextRow >= 0) module.row = module.nextRow;
        if (module.row >= patternInPlay(module).rows)
            module.row = 0;  // a break or loop past the end of a shorter pattern
        processRow(module, state);
        advancePosition(module);
    } else {
        processTick(module, state);
    }
    module.tick += 1;
    if (module.tick >= module.speed + module.patternDelayTicks) {
        module.tick = 0;
        module.patternDelayTicks = 0;
    }
}
