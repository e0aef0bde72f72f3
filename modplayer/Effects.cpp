/*
 * Turns the effect and volume column bytes of a pattern cell into changes of the channel and the
 * module. The row start functions store parameters as memories and apply what happens at once; the
 * tick functions read those memories to slide, oscillate or retrigger on later ticks. Nothing here
 * plays sound: a change is left in the channel's fields, and bits in updateFlags say which of them
 * to apply. The new note must be prepared before effectAtRowStart runs, because effects test or
 * clear its UPDATE_TRIGGER bit and copy its notePeriod. Jumps, breaks and loops only write the
 * module's row and order fields, so channels handled later in a row see what earlier ones asked
 * for.
 */
#include "modplayer/Effects.h"

#include "modplayer/Envelope.h"
#include "modplayer/PlayState.h"
#include "modplayer/Sequencer.h"

#include <algorithm>
#include <cmath>

namespace {

// Numbers to 15 are the hex digit of the effect; higher ones count on through the letters, so G is
// 16, K is 20 and X is 33.
enum Effect : uint8_t {
    ARPEGGIO = 0x0,
    PORTA_UP = 0x1,
    PORTA_DOWN = 0x2,
    TONE_PORTA = 0x3,
    VIBRATO = 0x4,
    TONE_PORTA_VOLUME_SLIDE = 0x5,
    VIBRATO_VOLUME_SLIDE = 0x6,
    TREMOLO = 0x7,
    SET_PANNING = 0x8,
    SAMPLE_OFFSET = 0x9,
    VOLUME_SLIDE = 0xA,
    POSITION_JUMP = 0xB,
    SET_VOLUME = 0xC,
    PATTERN_BREAK = 0xD,
    EXTENDED = 0xE,
    SPEED_TEMPO = 0xF,
    GLOBAL_VOLUME = 16,
    GLOBAL_VOLUME_SLIDE = 17,
    KEY_OFF = 20,
    ENVELOPE_POSITION = 21,
    PANNING_SLIDE = 25,
    MULTI_RETRIG = 27,
    TREMOR = 29,
    EXTRA_FINE_PORTA = 33,
};

// The high half of an EXTENDED parameter picks the command and the low half is its value: 0xA3 is
// FINE_VOLUME_UP by 3.
enum Extended : uint8_t {
    FINE_PORTA_UP = 0x1,
    FINE_PORTA_DOWN = 0x2,
    VIBRATO_WAVEFORM = 0x4,
    SET_FINETUNE = 0x5,
    PATTERN_LOOP = 0x6,
    TREMOLO_WAVEFORM = 0x7,
    FINE_PANNING = 0x8,
    RETRIGGER = 0x9,
    FINE_VOLUME_UP = 0xA,
    FINE_VOLUME_DOWN = 0xB,
    NOTE_CUT = 0xC,
    NOTE_DELAY = 0xD,
    PATTERN_DELAY = 0xE,
};

// One tick adds at most 255 * 4 = 1020 to a period, so capping at 4194304 leaves the sum far from
// overflow.
constexpr int PERIOD_CEILING = 1 << 22;

// Many parameters pack two values in a byte: 0x4A gives 4 from high and 10 from low.
int high(uint8_t value) { return value >> 4; }
int low(uint8_t value) { return value & 0x0F; }

// 0x10 to 0x50 in the volume column set the volume 0 to 64.
bool columnSetsVolume(uint8_t volume) { return volume >= 0x10 && volume <= 0x50; }

// 0xFy in the volume column: a tone portamento.
bool columnGlides(uint8_t volume) { return high(volume) == 0xF; }

// Amounts are not negative, so only the upper end needs a clamp here, and only the lower end in
// lowerVolume. Between them they keep the volume within 0 to 64.
void raiseVolume(Channel& channel, int amount) {
    channel.volume = std::min(channel.volume + amount, 64);
    channel.updateFlags |= UPDATE_VOLUME;
}

void lowerVolume(Channel& channel, int amount) {
    channel.volume = std::max(channel.volume - amount, 0);
    channel.updateFlags |= UPDATE_VOLUME;
}

void addPanning(Channel& channel, int amount) {
    channel.panning += amount;
    channel.updateFlags |= UPDATE_PANNING;
}

// Sine for waveform 0: |sin(2p x pi/64)| x 256, the constant rounded down so the top is 255.
int sineWave(int position) { return int(std::fabs(std::sin(double(float(2 * position) * 0.049087375f)) * 256)); }

// Positions run from -32 to 31. The rising half goes from 0 to 248 in steps of 8; the negative
// half falls from 255 at -32 to 7 at -1, since -8 & 0xFF is 248 and 255 - 248 is 7. The result is
// a magnitude, and the caller takes the sign from the position.
int rampWave(int position) {
    int low8 = (position * 8) & 0xFF;
    return position >= 0 ? low8 : 255 - low8;
}

// Keeps the position in a cycle of 64 steps from -32 to 31: 30 with speed 4 gives 34, which wraps
// to -30. Speeds come from half a byte, at most 15, so one subtraction is enough.
int8_t advancePosition(int8_t position, int speed) {
    int next = position + speed;
    return int8_t(next > 31 ? next - 64 : next);
}

// Writes an offset beside the period instead of changing the period, so the note's own pitch
// survives the vibrato. Waveforms 2 and 3 both give a square.
void vibrato(Channel& channel) {
    int position = channel.vibratoPosition;
    int waveform = channel.waveControl & 3;
    int value = waveform == 0 ? sineWave(position) : waveform == 1 ? rampWave(position) : 255;
    // The result is cut to a multiple of 4. At the sine's top with depth 8, 255 * 8 >> 5 is 63,
    // which becomes 60.
    int amount = ((value * channel.vibratoDepth) >> 5) & ~3;
    channel.periodDelta = position >= 0 ? -amount : amount;
    channel.updateFlags |= UPDATE_FREQUENCY;
}

// Row starts call vibrato alone, so the position moves only on later ticks.
void vibratoAndAdvance(Channel& channel) {
    vibrato(channel);
    channel.vibratoPosition = advancePosition(channel.vibratoPosition, channel.vibratoSpeed);
}

// Waveform 3 is a sine here, a square for vibrato.
void tremolo(Channel& channel) {
    // The waveform sits in the upper half of waveControl, the vibrato's in the lower half.
    int position = channel.tremoloPosition;
    int waveform = (channel.waveControl >> 4) & 3;
    int value = waveform == 1 ? rampWave(position) : waveform == 2 ? 255 : sineWave(position);
    // With a wave value of 255 and depth 4 this is 1020 >> 6 = 15.
    int delta = (value * channel.tremoloDepth) >> 6;
    if (position >= 0) {
        // The delta is trimmed so that volume plus volumeDelta stays within 0 to 64: at volume 60
        // a delta of 15 becomes 4, and in the negative half at volume 10 it becomes -10.
        if (channel.volume + delta > 64) delta = 64 - channel.volume;
    } else {
        if (channel.volume - delta < 0) delta = channel.volume;
        delta = -delta;
    }
    channel.volumeDelta = delta;
    channel.tremoloPosition = advancePosition(channel.tremoloPosition, channel.tremoloSpeed);
    channel.updateFlags |= UPDATE_VOLUME;
}

// Moves the period towards the target from either side and stops exactly on it. With speed 4 the
// step is 16, so a period of 1000 heading for 1010 ends at 1010 and then stays there.
void tonePortamento(Channel& channel) {
    int speed = channel.portaSpeed * 4;
    if (channel.period < channel.portaTarget)
        channel.period = std::min(channel.period + speed, channel.portaTarget);
    else if (channel.period > channel.portaTarget)
        channel.period = std::max(channel.period - speed, channel.portaTarget);
    channel.updateFlags |= UPDATE_FREQUENCY;
}

// Sounding and muted phases by turns, counted down on the ticks after the first; a tremor with no
// memory yet runs one tick of each.
void tremor(Channel& channel) {
    if (channel.tremorCount == 0) {
        // The phase flips before its length is loaded, so a fresh channel begins with a sounding
        // phase. Parameter 0x12 is stored as 2 and 3: two ticks sound, then three are muted.
        channel.tremorOpen = !channel.tremorOpen;
        // The minimum of 1 also keeps the decrement below from wrapping 0 to 255.
        channel.tremorCount = std::max<uint8_t>(channel.tremorOpen ? channel.tremorOn : channel.tremorOff, 1);
    }
    channel.tremorCount = uint8_t(channel.tremorCount - 1);
    channel.tremorMuted = !channel.tremorOpen;
    channel.updateFlags |= UPDATE_VOLUME;
}

// The upper half wins when both are set: 0x42 raises by 4 and ignores the 2. A memory of 0 lowers
// by 0.
void volumeSlide(Channel& channel) {
    uint8_t memory = channel.volumeSlide;
    if (high(memory))
        raiseVolume(channel, high(memory));
    else
        lowerVolume(channel, low(memory));
}

// Actions 1 to 5 subtract 1, 2, 4, 8 or 16 and actions 9 to 13 add the same amounts. The result
// may leave the volume range, so the caller must clamp it: action 15 turns 40 into 80, which
// multiRetrigger cuts to 64.
int retriggerVolume(int action, int volume) {
    if (action >= 1 && action <= 5) return volume - (1 << (action - 1));
    if (action >= 9 && action <= 13) return volume + (1 << (action - 9));
    switch (action) {
        case 6: return volume * 2 / 3;
        case 7: return volume >> 1;
        case 14: return volume * 3 / 2;
        case 15: return volume * 2;
        default: return volume;
    }
}

// Cycles by tick through the plain note, the upper half's semitones and the lower half's. With
// linear frequencies a semitone is 64 units, so 0x37 gives 0, 192 and 448. Otherwise the distance
// depends on the note, so it is taken as the difference of two note periods.
void arpeggio(ChannelRow& row) {
    Channel& channel = row.channel;
    uint8_t parameter = row.cell.parameter;
    int phase = row.module.tick % 3;
    int semitones = phase == 1 ? high(parameter) : phase == 2 ? low(parameter) : 0;
    if (row.module.linearFrequencies())
        channel.periodDelta = semitones * 64;
    else
        channel.periodDelta = notePeriod(row.module, channel.realNote + semitones, row.sample.finetune) -
                              notePeriod(row.module, channel.realNote, row.sample.finetune);
    channel.updateFlags |= UPDATE_FREQUENCY;
}

// Only a note struck in the same cell starts at the offset; beside a glide the command is void.
void sampleOffset(ChannelRow& row) {
    // The memory is updated before the trigger is tested, so a row without a note can still set
    // the offset that a later zero parameter recalls. The offset counts blocks of 256: parameter
    // 0x10 means 4096.
    Channel& channel = row.channel;
    if (columnGlides(row.cell.volume)) return;
    if (row.cell.parameter) channel.sampleOffset = row.cell.parameter;
    if (!(channel.updateFlags & UPDATE_TRIGGER)) return;
    uint32_t offset = uint32_t(channel.sampleOffset) * 256;
    if (offset >= row.sample.loopEnd()) {
        // Past the sample's end the new note has nothing to play: the old one fades, the channel
        // falls silent.
        channel.updateFlags |= UPDATE_STOP;
    } else {
        channel.voice->startOffset = offset;
    }
}

// An order past the song's end goes to the first one. A break earlier in the row loses its target
// row, because nextRow is reset here; jumpInRow tells a later break to keep this order.
void positionJump(ChannelRow& row) {
    Module& module = row.module;
    module.nextRow = 0;
    module.nextOrder = row.cell.parameter >= module.songLength ? 0 : row.cell.parameter;
    module.jumpInRow = true;
    module.startRow = 0;
}

// The parameter is read as two decimal digits: 0x32 means row 32, not 50. Rows above 63 become 0,
// so 0x64 starts at the top.
void patternBreak(ChannelRow& row) {
    Module& module = row.module;
    int target = high(row.cell.parameter) * 10 + low(row.cell.parameter);
    module.nextRow = target > 63 ? 0 : target;
    module.breakInRow = true;
    module.startRow = 0;
    // A jump already made in this row keeps its order, and the break then adds only the row.
    // Otherwise the break goes to the following order, wrapping to 0 at the song's end.
    if (!module.jumpInRow) module.nextOrder = module.orderPosition + 1;
    if (module.nextOrder >= module.songLength) module.nextOrder = 0;
}

void patternLoop(ChannelRow& row, int count) {
    Channel& channel = row.channel;
    if (count == 0) {
        channel.loopRow = row.module.rowInPlay;  // not a row a loop in an earlier channel jumps to
        return;
    }
    // A zero count means no loop is running, so the parameter is loaded; otherwise one repeat is
    // used up. With 2 the passes leave 2, 1 and 0: two jumps back, so the section plays three
    // times. At 0 the channel is ready for another loop.
    channel.loopCount = channel.loopCount == 0 ? count : channel.loopCount - 1;
    if (channel.loopCount == 0) return;
    // The jump back also sets the row the next pattern starts at: a pattern break earlier in the
    // row goes there at once, a position jump alone keeps its row 0, and otherwise the loop
    // stays in the pattern and the row waits for the pattern's end.
    Module& module = row.module;
    if (module.breakInRow) {
        module.nextRow = channel.loopRow;
    } else if (!module.jumpInRow) {
        // The row is set one short of the loop's first row and relies on the following step
        // forward to land there.
        module.row = channel.loopRow - 1;
        module.startRow = channel.loopRow;
    }
}

// In the fine slides a value of 0 repeats the channel's last one, and each command has its own
// memory, so up and down do not share a value.
void extendedAtRowStart(ChannelRow& row) {
    Channel& channel = row.channel;
    int y = low(row.cell.parameter);
    switch (high(row.cell.parameter)) {
        case FINE_PORTA_UP:
            if (y) channel.finePortaUp = uint8_t(y);
            channel.period -= channel.finePortaUp * 4;
            break;
        case FINE_PORTA_DOWN:
            if (y) channel.finePortaDown = uint8_t(y);
            channel.period += channel.finePortaDown * 4;
            break;
        // Only the lower half is replaced, which keeps the tremolo's waveform; TREMOLO_WAVEFORM
        // does the reverse.
        case VIBRATO_WAVEFORM: channel.waveControl = uint8_t((channel.waveControl & 0xF0) | y); break;
        case SET_FINETUNE: row.sample.finetune = int8_t(y); break;
        case PATTERN_LOOP: patternLoop(row, y); break;
        case TREMOLO_WAVEFORM: channel.waveControl = uint8_t((channel.waveControl & 0x0F) | (y << 4)); break;
        case FINE_PANNING:
            // Sixteen steps spread over the panning range: 0 gives 0, 8 gives 128 and 15 gives
            // 240.
            channel.panning = y * 16;
            channel.updateFlags |= UPDATE_PANNING;
            break;
        case RETRIGGER:
            // E90 restarts the note of a row without one; E9y counts from the row's second tick.
            if (y == 0 && row.cell.note == 0) channel.updateFlags |= UPDATE_TRIGGER | UPDATE_VOLUME | UPDATE_FREQUENCY;
            break;
        case FINE_VOLUME_UP:
            if (y) channel.fineVolumeUp = uint8_t(y);
            raiseVolume(channel, channel.fineVolumeUp);
            break;
        case FINE_VOLUME_DOWN:
            if (y) channel.fineVolumeDown = uint8_t(y);
            lowerVolume(channel, channel.fineVolumeDown);
            break;
        // The delay is kept in ticks, not rows: at speed 6 a value of 2 stores 12.
        case PATTERN_DELAY: row.module.patternDelayTicks = row.module.speed * y; break;
        default: break;  // E0y, E3y, EFy; ECy acts on later ticks, EDy is the sequencer's
    }
}

void extendedOnTick(ChannelRow& row) {
    Channel& channel = row.channel;
    int y = low(row.cell.parameter);
    int tick = row.module.tick;
    switch (high(row.cell.parameter)) {
        case RETRIGGER:
            // Testing y first avoids a division by zero. A value of 3 strikes on ticks 3, 6 and so
            // on.
            if (y && tick % y == 0) channel.updateFlags |= UPDATE_TRIGGER | UPDATE_VOLUME | UPDATE_FREQUENCY;
            break;
        case NOTE_CUT:
            // A cut silences by volume alone, so the voice is not stopped and a later volume
            // command can make it heard again.
            if (tick == y) {
                channel.volume = 0;
                channel.updateFlags |= UPDATE_VOLUME;
            }
            break;
        default: break;
    }
}

// Both the memory and the volume belong to the module, so channels share them, and two channels
// with this effect slide twice in a tick.
void globalVolumeSlide(Module& module) {
    uint8_t memory = module.globalVolumeSlide;
    if (high(memory))
        module.globalVolume = std::min(module.globalVolume + high(memory), 64);
    else if (low(memory))
        module.globalVolume = std::max(module.globalVolume - low(memory), 0);
}

// The upper half moves towards 255 and wins over the lower half, which moves towards 0.
void panningSlide(Channel& channel) {
    uint8_t memory = channel.panningSlide;
    if (high(memory))
        channel.panning = std::min(channel.panning + high(memory), 255);
    else if (low(memory))
        channel.panning = std::max(channel.panning - low(memory), 0);
    channel.updateFlags |= UPDATE_PANNING;
}

// The count runs on across rows and notes: a roll strikes on a tick that finds the interval
// already counted, then counts that tick. An instrument number in the roll's cell (not beside a
// key off) starts the count at 1, a tick ahead of a channel's first roll without one; tick 0 is
// left out when the volume column sets a volume, and a note due on tick 0 strikes by itself and
// leaves the count running.
void multiRetrigger(ChannelRow& row, bool rowStart) {
    Channel& channel = row.channel;
    // No interval has been set yet, so there is nothing to count.
    if (channel.retrigInterval == 0) return;
    if (rowStart) {
        if (row.cell.instrument != 0 && row.cell.note != NOTE_KEY_OFF) channel.retrigCount = 1;
        // Leaving here also leaves the tick uncounted. The column value 0x10, volume 0, is the
        // exception and goes on to the count.
        if (columnSetsVolume(row.cell.volume) && row.cell.volume != 0x10) return;
    }
    // The test comes before the count. With interval 3 and a count of 0 at tick 0, ticks 0 to 2
    // bring it to 3 and tick 3 strikes; the count restarts at 1 because the striking tick counts
    // too, so the next strike is tick 6.
    bool due = channel.retrigCount >= channel.retrigInterval && !(channel.updateFlags & UPDATE_TRIGGER);
    // Stopping at 255 keeps the byte from wrapping to 0, which would make an overdue strike wait
    // again.
    if (channel.retrigCount < 0xFF) channel.retrigCount = uint8_t(channel.retrigCount + 1);
    if (!due) return;
    channel.retrigCount = 1;
    if (channel.retrigVolumeAction != 0) {
        int volume = std::min(retriggerVolume(channel.retrigVolumeAction, channel.volume), 64);
        channel.volume = std::max(volume, 0);
        channel.updateFlags |= UPDATE_VOLUME;
    }
    channel.updateFlags |= UPDATE_TRIGGER;
}

// The amount is used without the factor 4 of the other slides, so one unit here is a quarter of a
// fine portamento's. An upper half other than 1 or 2 does nothing.
void extraFinePortamento(Channel& channel, uint8_t parameter) {
    int y = low(parameter);
    if (high(parameter) == 1) {
        if (y) channel.extraFinePortaUp = uint8_t(y);
        channel.period -= channel.extraFinePortaUp;
    } else if (high(parameter) == 2) {
        if (y) channel.extraFinePortaDown = uint8_t(y);
        channel.period += channel.extraFinePortaDown;
    }
}

}  // namespace

// Covers the three ways a cell can ask for a glide, in either the effect or the volume column.
bool startsTonePortamento(const Cell& cell) {
    return cell.effect == TONE_PORTA || cell.effect == TONE_PORTA_VOLUME_SLIDE || columnGlides(cell.volume);
}

// Only a zero parameter counts here; other values are compared with the tick in effectOnTick.
bool releasesKeyByEffect(const Cell& cell) { return cell.effect == KEY_OFF && cell.parameter == 0; }

// 0 stands both for no delay command and for a delay of 0, so callers cannot tell them apart.
int noteDelayTick(const Cell& cell) {
    return cell.effect == EXTENDED && high(cell.parameter) == NOTE_DELAY ? low(cell.parameter) : 0;
}

// Values below 0x10 and from 0x51 to 0x5F do nothing.
void volumeColumnAtRowStart(Channel& channel, uint8_t volume) {
    int y = low(volume);
    if (columnSetsVolume(volume)) {
        channel.volume = volume - 16;
        channel.updateFlags |= UPDATE_VOLUME;
        return;
    }
    switch (high(volume)) {
        case 0x6:
        // 0x6 and 0x7 move the volume here and again on later ticks; 0x8 and 0x9 move it only
        // here.
        case 0x8: lowerVolume(channel, y); break;
        case 0x7:
        case 0x9: raiseVolume(channel, y); break;
        case 0xA: channel.vibratoSpeed = uint8_t(y); break;
        case 0xB: channel.vibratoDepth = uint8_t(y); break;
        case 0xC:
            channel.panning = y * 16;
            channel.updateFlags |= UPDATE_PANNING;
            break;
        case 0xD: addPanning(channel, -y); break;
        case 0xE: addPanning(channel, y); break;
        case 0xF:
            // Half a byte is scaled to the range of the full effect's speed: 0xF3 stores 48, the
            // same as parameter 0x30. 0 keeps the old speed.
            if (y) channel.portaSpeed = uint8_t(y * 16);
            // Dropping the trigger lets the sounding note glide to the new note's period instead
            // of being struck again.
            channel.updateFlags &= ~UPDATE_TRIGGER;
            channel.portaTarget = channel.notePeriod;
            break;
        default: break;
    }
}

// Holds only the commands that go on moving through the row; plain settings and single steps were
// finished at row start.
void volumeColumnOnTick(Channel& channel, uint8_t volume) {
    int y = low(volume);
    switch (high(volume)) {
        case 0x6: lowerVolume(channel, y); break;
        case 0x7: raiseVolume(channel, y); break;
        case 0xB:
            channel.vibratoDepth = uint8_t(y);
            vibratoAndAdvance(channel);
            break;
        case 0xD: addPanning(channel, -y); break;
        case 0xE: addPanning(channel, y); break;
        case 0xF: tonePortamento(channel); break;
        default: break;
    }
}

// For most effects a zero parameter keeps the stored memory, and the same memory then serves
// effectOnTick.
void effectAtRowStart(ChannelRow& row) {
    Channel& channel = row.channel;
    uint8_t parameter = row.cell.parameter;
    switch (row.cell.effect) {
        case PORTA_UP:
            if (parameter) channel.portaUpSpeed = parameter;
            break;
        case PORTA_DOWN:
            if (parameter) channel.portaDownSpeed = parameter;
            break;
        case TONE_PORTA:
            // Beside column 0xF5 the speed stays 80 whatever the parameter; beside 0xF0, which
            // carries no speed, the parameter is taken.
            if (parameter && !(columnGlides(row.cell.volume) && low(row.cell.volume)))
                channel.portaSpeed = parameter;  // the column's speed wins
            channel.portaTarget = channel.notePeriod;
            // The note must neither strike nor jump to its own pitch, so both bits go;
            // tonePortamento sets the frequency bit again on later ticks.
            channel.updateFlags &= ~(UPDATE_TRIGGER | UPDATE_FREQUENCY);
            break;
        case VIBRATO:
            // Each half has its own memory: 0x40 sets the speed to 4 and keeps the depth.
            if (high(parameter)) channel.vibratoSpeed = uint8_t(high(parameter));
            if (low(parameter)) channel.vibratoDepth = uint8_t(low(parameter));
            vibrato(channel);
            break;
        case TONE_PORTA_VOLUME_SLIDE:
            channel.portaTarget = channel.notePeriod;
            if (parameter) channel.volumeSlide = parameter;
            channel.updateFlags &= ~(UPDATE_TRIGGER | UPDATE_FREQUENCY);
            break;
        case VIBRATO_VOLUME_SLIDE:
            if (parameter) channel.volumeSlide = parameter;
            vibrato(channel);
            break;
        case TREMOLO:
            if (high(parameter)) channel.tremoloSpeed = uint8_t(high(parameter));
            if (low(parameter)) channel.tremoloDepth = uint8_t(low(parameter));
            break;
        case SET_PANNING:
            channel.panning = parameter;
            channel.updateFlags |= UPDATE_PANNING;
            break;
        case SAMPLE_OFFSET: sampleOffset(row); break;
        case VOLUME_SLIDE:
            if (parameter) channel.volumeSlide = parameter;
            break;
        case POSITION_JUMP: positionJump(row); break;
        case SET_VOLUME:
            channel.volume = std::min<int>(parameter, 64);
            channel.updateFlags |= UPDATE_VOLUME;
            break;
        case PATTERN_BREAK: patternBreak(row); break;
        case EXTENDED: extendedAtRowStart(row); break;
        case SPEED_TEMPO:
            // One command serves two settings: 0x1F is speed 31 and 0x20 is tempo 32.
            if (parameter < 32)
                row.module.speed = parameter;
            else
                setTempo(row.module, row.state, parameter);
            break;
        case GLOBAL_VOLUME:
            row.module.globalVolume = std::min<int>(parameter, 64);
            channel.updateFlags |= UPDATE_VOLUME;
            break;
        case GLOBAL_VOLUME_SLIDE:
            if (parameter) row.module.globalVolumeSlide = parameter;
            break;
        case ENVELOPE_POSITION:
            // The position is moved only when bit 0 of volumeType is set.
            if (row.instrument.volumeType & 1)
                setEnvelopePosition(channel.volumeEnvelope, volumeShape(row.instrument), parameter);
            break;
        case PANNING_SLIDE:
            if (parameter) {
                channel.panningSlide = parameter;
                channel.updateFlags |= UPDATE_PANNING;
            }
            break;
        case MULTI_RETRIG:
            // Both halves are stored together, unlike vibrato's: 0x03 sets interval 3 and clears
            // the volume action, and only 0x00 keeps the old pair.
            if (parameter) {
                channel.retrigVolumeAction = uint8_t(high(parameter));
                channel.retrigInterval = uint8_t(low(parameter));
            }
            multiRetrigger(row, true);
            break;
        case TREMOR:
            if (parameter) {
                // One is added to each half, so a half of 0 still lasts one tick.
                channel.tremorOn = uint8_t(high(parameter) + 1);
                channel.tremorOff = uint8_t(low(parameter) + 1);
            }
            break;
        case EXTRA_FINE_PORTA: extraFinePortamento(channel, parameter); break;
        default: break;  // arpeggio and Kxx act on later ticks, K00 is the sequencer's; the rest do nothing
    }
}

void effectOnTick(ChannelRow& row) {
    Channel& channel = row.channel;
    switch (row.cell.effect) {
        case ARPEGGIO:
            // Effect number 0 with parameter 0 is also what an empty cell holds, so it must leave
            // the pitch alone.
            if (row.cell.parameter) arpeggio(row);
            break;
        case PORTA_UP:
            // The floor of 56 keeps the period from reaching zero or below, as a step can be as
            // large as 1020.
            channel.period = std::max(channel.period - channel.portaUpSpeed * 4, 56);
            // Clears any offset left by a vibrato or arpeggio, so the slide is heard from the true
            // period.
            channel.periodDelta = 0;
            channel.updateFlags |= UPDATE_FREQUENCY;
            break;
        case PORTA_DOWN:
            // No ceiling that can be heard: from here on every period plays at the lowest frequency.
            // The cap only keeps a slide left running for hours inside its integer.
            channel.period = std::min(channel.period + channel.portaDownSpeed * 4, PERIOD_CEILING);
            channel.periodDelta = 0;
            channel.updateFlags |= UPDATE_FREQUENCY;
            break;
        case TONE_PORTA:
            channel.periodDelta = 0;
            tonePortamento(channel);
            break;
        case VIBRATO: vibratoAndAdvance(channel); break;
        case TONE_PORTA_VOLUME_SLIDE:
            channel.periodDelta = 0;
            tonePortamento(channel);
            volumeSlide(channel);
            break;
        case VIBRATO_VOLUME_SLIDE:
            vibratoAndAdvance(channel);
            volumeSlide(channel);
            break;
        case TREMOLO: tremolo(channel); break;
        case VOLUME_SLIDE: volumeSlide(channel); break;
        case EXTENDED: extendedOnTick(row); break;
        case GLOBAL_VOLUME_SLIDE: globalVolumeSlide(row.module); break;
        case PANNING_SLIDE: panningSlide(channel); break;
        case MULTI_RETRIG: multiRetrigger(row, false); break;
        case KEY_OFF:
            // At speed 6 a parameter of 5 releases the key on tick 5, while 6 or more releases
            // nothing.
            if (row.cell.parameter == row.module.tick && row.cell.parameter < row.module.speed)
                releaseKey(channel, row.instrument);
            break;
        case TREMOR: tremor(channel); break;
        default: break;
    }
}
