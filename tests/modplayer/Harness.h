/*
 * Runs a module player on a test device with song files held in memory, so that tests can load a
 * song and inspect the state it leads to. A test either loads a song and examines the module, or
 * cues it and then steps the module's own tick routine against the player's state. The destructor
 * frees the current module before it closes the output.
 */
#pragma once

#include "modplayer/ModulePlayer.h"
#include "modplayer/device/TestWaveDevice.h"
#include "tests/modplayer/XmFixture.h"

// A fresh player over the test device, opened at rate, reading modules from memory.
struct Harness {
    // Must stay ahead of the player, which is constructed from it.
    TestWaveDevice device;
    ModulePlayer player{device};
    Module* module = nullptr;

    explicit Harness(int rate = 44100) {
        player.setFileCallbacks(memoryFiles::callbacks());
        player.openWaveOut(rate, 0);
    }
    ~Harness() {
        player.freeModule(module);
        player.closeWaveOut();
    }

    Module* load(const XmSong& song) { return loadBytes(buildXm(song)); }
    // Frees the module of the previous call, so references into that module end here.
    Module* loadBytes(std::vector<uint8_t> bytes) {
        player.freeModule(module);
        memoryFiles::put("song.xm", std::move(bytes));
        module = player.loadModule("song.xm");
        return module;
    }
    // Loads and rewinds the song, ready to run tick by tick.
    Module& cue(const XmSong& song) {
        load(song);
        player.cueModule(module);
        return *module;
    }
    void tick() { module->tickRoutine(*module, player.state()); }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) tick();
    }
    Channel& channel(int i) { return player.state().channels[size_t(i)]; }
    Voice& voice(int i) { return player.state().voices[size_t(i)]; }
};

inline Cell note(uint8_t n, uint8_t instrument = 1, uint8_t volume = 0, uint8_t effect = 0, uint8_t parameter = 0) {
    return Cell{n, instrument, volume, effect, parameter};
}

inline Cell effect(uint8_t number, uint8_t parameter, uint8_t volume = 0) {
    return Cell{0, 0, volume, number, parameter};
}

constexpr uint8_t C4 = 49;  // cell note of C-4
