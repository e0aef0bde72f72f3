#pragma once

// Watching a replay on the page's canvas: a game of its own, answered from
// the tape, with its own pictures on the same canvas. It runs between the
// live game's frame steps, while the live game waits on its title.

#include "replay/ReplayFile.h"

struct PlaybackResult;

// Speeds a replay can be watched at: 1x, 2x or 4x.
bool validWatchSpeed(int speed);
void setWatchSpeed(int speed);
// Ends the replay being watched after the frame step it is in; its waits pass at once.
void stopWatching();
bool watching();

// Plays the replay to its end (or until stopped), paced by the tape's own clock
// at the chosen speed. False when the game could not start on the pictures here.
bool watchReplay(const Replay& replay, PlaybackResult& result, bool& stopped);
