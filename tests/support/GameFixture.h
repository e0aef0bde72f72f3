#pragma once

// A game started on the soft surface table with the scripted host, from a
// folder of test pictures, run from that folder as its working directory.

#include "game/Game.h"
#include "graphics/soft/SoftSurfaceTable.h"
#include "core/FakeClock.h"
#include "shell/scripted/ScriptedHost.h"

#include <string>

class GameFixture {
public:
    // Makes a folder with the test pictures (and no score.dat) and changes to it.
    explicit GameFixture(Build build, double frameSeconds = 1.0 / 60);
    ~GameFixture();

    // initialise() from the fixture's folder, then each frame timer reading
    // moves the clock on by one frame; returns initialise's result.
    int start();
    // One frame as the shell drives it: typed keys, frame step, timer ticks.
    void frame();
    void frames(int count);

    SoftSurfaceTable& soft() { return *static_cast<SoftSurfaceTable*>(game.surfaces); }

    std::string dir;
    double step;
    FakeClock clock;
    ScriptedHost host;
    Game game;

private:
    std::string previousDir;
};
