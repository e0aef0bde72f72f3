#pragma once

struct Channel;
struct Instrument;
struct Module;
struct PlayState;
struct Sample;

// One tick of an XM song: a new row on tick 0, the effects of the row on the others. The
// loader makes it the module's tick routine.
void onTick(Module& module, PlayState& state);

// Back to the song's start: speed, tempo, global volume and the module's channels.
void rewindModule(Module& module, PlayState& state);

// framesPerTick from the BPM: 2.5 x rate / bpm, and at least one frame.
void setTempo(Module& module, const PlayState& state, int bpm);

// Period of note n (0-based, relative note applied) with a finetune, linear or Amiga.
int notePeriod(const Module& module, int note, int finetune);

// The sample's volume and panning on the channel, as an instrument number sets them; a tremor's
// mute ends.
void resetVolumes(Channel& channel, const Sample& sample);

// The envelopes, fadeout, key and automatic vibrato of a note struck anew.
void restartEnvelopes(Channel& channel);

// A new instrument on the channel: the sample's volume and panning, envelopes and fadeout anew.
void restartInstrument(Channel& channel, const Sample& sample);

// Key off: a note without a volume envelope falls silent, the key is released and the fadeout
// starts.
void releaseKey(Channel& channel, const Instrument& instrument);
