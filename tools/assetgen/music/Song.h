#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/assetgen/music/Notation.h"

// The composition, written in the notation of Notation.h.

const int SONG_CHANNELS = 6;  // lead, echo, chords, bass, kick and snare, hats

struct PatternScore {
    std::string name;
    std::string tracks[SONG_CHANNELS];
};

struct Score {
    std::string title;
    int speed;
    int bpm;
    int rows;  // of every pattern
    std::map<std::string, std::string> phrases;
    std::map<char, DrumHit> drums;
    std::vector<PatternScore> patterns;
    std::vector<std::string> order;  // pattern names
    int restartPosition;             // index into order
};

const Score& songScore();
