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
    int savedVolume;  // as the row started, for a note delay
    int savedPeriod;
    int savedPanning;
};

void volumeColumnAtRowStart(Channel& channel, uint8_t volume);
void volumeColumnOnTick(Channel& channel, uint8_t volume);
void effectAtRowStart(ChannelRow& row);
void effectOnTick(ChannelRow& row);
