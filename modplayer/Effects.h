#pragma once

#include <cstdint>

struct Cell;
struct Channel;
struct Instrument;
struct Module;
struct PlayState;
struct Sample;

// Everything an effect may act on while one channel of a row is processed.
struct ChannelRow {
    Module& module;
    PlayState& state;
    Channel& channel;
    const Cell& cell;
    const Instrument& instrument;
    Sample& sample;
};

// What the sequencer must know of a cell's effect before it takes the note.
bool startsTonePortamento(const Cell& cell);  // 3xy, 5xy or the volume column's Fy
bool releasesKeyByEffect(const Cell& cell);   // K00; Kxx releases the key on tick xx
int noteDelayTick(const Cell& cell);          // y of EDy; 0 for none

void volumeColumnAtRowStart(Channel& channel, uint8_t volume);
void volumeColumnOnTick(Channel& channel, uint8_t volume);
void effectAtRowStart(ChannelRow& row);
void effectOnTick(ChannelRow& row);
