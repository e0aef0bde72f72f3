#pragma once

// The time a game used, as its playback measures it. The tape's clock says
// how long everything took, but the rules check only part of it: a play step
// moves the game by the time it measured, while a wait inside a step (an
// announcement, a fade, the ship appearing, the game over, the pause) throws
// its reading away. A recording could claim long waits to pay back slow
// motion, so at each checkpoint the playback counts:
// - played: the seconds the play steps moved the game by;
// - credited: played, plus each step's other time up to what its waits take
//   on a genuine display: their sleeps and 1/30 s for every picture shown
//   (at least one a step). A pause's own loop is credited nothing: how long
//   it lasted is real time the board measures, not the tape.

#include "board/GameClock.h"
#include "replay/Player.h"

#include <cstdint>
#include <memory>
#include <vector>

class Game;
class SurfaceTable;
enum class Build;

struct TimedCheckpoint {
    int64_t frame = 0;
    double played = 0;
    double credited = 0;
};

struct PlaybackTime {
    std::vector<TimedCheckpoint> checkpoints;  // in frame order
    double played = 0;
    double credited = 0;
    int64_t playEndFrame = 0;  // the last frame step that began in play

    // The checkpoint at this frame, or the end's figures past the last one.
    const TimedCheckpoint* at(int64_t frame) const;
};

// Plays a replay while measuring its time: give the game this host, clock
// and surface table.
class TimedPlayback {
public:
    TimedPlayback(ReplayPlayer& player, const ReplayHeader& header);
    ~TimedPlayback();

    GameHost& host();
    Clock& clock();
    SurfaceTable* makeSurfaceTable(Build build);

    PlaybackResult play(Game& game);
    const PlaybackTime& time() const { return measured; }

private:
    class MeasuringHost;
    class MeasuringClock;
    class CountingSurfaceTable;

    template <typename Step>
    void measureStep(Game& game, Step step);

    ReplayPlayer& player;
    std::unique_ptr<MeasuringHost> measuringHost;
    std::unique_ptr<MeasuringClock> measuringClock;
    GameClock claimed;
    const Game* game = nullptr;
    int64_t sleptMs = 0;
    int64_t picturesShown = 0;
    PlaybackTime measured;
};
