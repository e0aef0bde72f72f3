#pragma once

// Plays a replay back: a host and a clock that answer the game from the tape,
// in the order the recorded game asked. A game that asks for something else
// than the tape holds next has drifted from the recording; from there the
// pair answers on its own (every key held, the clock a frame further each
// reading) so that every wait inside the frame step ends, and the playback
// stops after that step. It also stops when the game over has ended, when
// the tape runs out, and at the header's frame count.

#include "core/Clock.h"
#include "game/GameHost.h"
#include "replay/ReplayFile.h"
#include "replay/Tape.h"

#include <functional>
#include <memory>

class Game;

struct PlaybackResult {
    bool matched = false;  // every checkpoint agreed and the tape was followed to its end
    int32_t score = 0;
    int32_t level = 0;
    int64_t frames = 0;            // frame steps played
    int64_t firstDifference = -1;  // the first frame that differed, or -1
};

class ReplayPlayer {
public:
    // The replay must outlive the player. Waits inside a frame step pass at
    // once unless a host is given to wait on (watching a replay).
    explicit ReplayPlayer(const Replay& replay, GameHost* waitHost = nullptr);
    ~ReplayPlayer();

    GameHost& host();
    Clock& clock();

    // On a game initialised with this host and clock: the game starts as
    // Space on the title starts it.
    void begin(Game& game);
    // One frame step; false once the playback has ended.
    bool step(Game& game);
    bool ended() const { return done; }
    PlaybackResult result() const { return outcome; }
    // Called for each gdi level timer tick the tape hands the game.
    void onLevelTimerTick(std::function<void()> observer) { tickObserver = std::move(observer); }

private:
    class TapeHost;
    class TapeClock;
    friend class TapeHost;
    friend class TapeClock;

    // The next record, if it has this tag; else the game has drifted.
    bool take(TapeTag tag, TapeRecord& record);
    bool nextIs(TapeTag tag) const;
    bool takeKey(int virtualKey);
    // gdi: the level timer's ticks that stand next on the tape.
    int takeTicks();
    char takeTyped();
    void differ();
    void finishStep(Game& game);
    bool stop();

    const Replay& replay;
    TapeReader reader;
    std::unique_ptr<TapeHost> tapeHost;
    std::unique_ptr<TapeClock> tapeClock;
    PlaybackResult outcome;
    std::function<void()> tickObserver;
    int ticksBeforeFrame = 0;  // taken from before the step's frame record, not yet asked for
    int64_t lastCounter;
    bool started = false;
    bool drifted = false;
    bool done = false;
};

// Plays a whole replay on a game made with the player's host and clock.
PlaybackResult playWholeReplay(ReplayPlayer& player, Game& game);
