#pragma once

// quarzo-headless's command line.

#include "graphics/Build.h"

#include <map>
#include <string>

struct Options {
    Build build = Build::gdi;
    bool buildGiven = false;
    std::string dir = ".";
    long long frames = 1;
    double dt = 1.0 / 60;
    std::string inputFile;
    std::map<long long, std::string> shots;  // frame -> file
    bool trace = false;
    std::string recordFile;  // --record: the replay of the game the script plays
    std::string replayFile;  // --replay: a replay to play back instead of a script
    std::string ticket;      // --ticket, --seed: the recorded game runs under a world-table ticket
    long long seed = -1;
};

void usage();
// False for a command line that asks for nothing this program does.
bool parseOptions(int argc, char** argv, Options& options);
