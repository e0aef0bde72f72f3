#pragma once

// The time a game used, as its playback measures it. The tape's clock says
// how long everything took, but the rules check only part of it: a play step
// moves the game by the time it measured, while a wait inside a step (an
// announcement, a fade, the ship appearing, the game over, the pause) throws
// its reading away. A recording could claim long waits to pay back slow
// motion, so at each checkpoint the playback counts:
// - played: the seconds the play steps moved the game by;
// - credited: played, plus each step's other time up to what its waits take
//   on the game's own display: their sleeps, and for every picture shown (at
//   least one a step) the display's frame time, read off the play steps
//   before it. A pause is credited nothing, its sleeps and pictures
//   included: how long it lasted is real time the board measures, not the
//   tape.
// It also holds the gdi level timer's ticks to the tape's clock.

#include "board/GameClock.h"
#include "board/LevelTimer.h"
#include "replay/Player.h"

#include <array>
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

// One frame step as the playback saw it.
struct StepSeen {
    bool inPlay = false;       // the step began in play
    double frameSeconds = 0;   // what the rules moved by, in play
    double spent = 0;          // the tape's clock across the step
    double sleptSeconds = 0;   // sleeps outside a pause
    int64_t pictures = 0;      // pictures shown outside a pause
    bool pauseBegan = false;   // an F8 pause began in the step
    int64_t framesPlayed = 0;  // after the step
};

struct PlaybackTime {
    std::vector<TimedCheckpoint> checkpoints;  // in frame order
    double played = 0;
    double credited = 0;
    int64_t playEndFrame = 0;  // the last frame step that began in play
    int pauses = 0;
    bool levelTimerHeld = true;

    // The checkpoint at this frame, or null.
    const TimedCheckpoint* at(int64_t frame) const;
    // Counts one frame step in.
    void add(const StepSeen& step);

private:
    double pictureSeconds() const;
    // The display's frame time: the mean of the latest play steps.
    static constexpr size_t DISPLAY_STEPS = 60;
    std::array<double, DISPLAY_STEPS> recentSteps{};
    size_t playSteps = 0;
    double recentSum = 0;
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
    bool paused() const;
    // A reading of the tape's clock on its way to the game.
    int64_t readClock(int64_t value, bool counter);

    ReplayPlayer& player;
    std::unique_ptr<MeasuringHost> measuringHost;
    std::unique_ptr<MeasuringClock> measuringClock;
    GameClock claimed;
    LevelTimerCheck levelTimer;
    const Game* game = nullptr;
    StepSeen step;
    PlaybackTime measured;
};
