#pragma once

// Records every game the program plays and keeps it in replays/ beside the
// program: each game that made a row in the table for good, and the last 20
// others. The game runs on the keeper's host and clock; the program's loop
// tells it where each frame step begins and ends. Whoever sends replays on
// (the world table's client) takes each finished one from onFinished, and
// reads how far the running game has come from progress().

#include "core/Clock.h"
#include "game/GameHost.h"
#include "replay/Recorder.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Game;

// A replay as written to replays/.
struct FinishedReplay {
    std::string path;  // empty when it could not be written
    std::vector<uint8_t> bytes;
    ReplayHeader header;
    bool madeRow = false;  // a row of the table carries its name
};

// The running game, as the world table hears of it.
struct RecordingProgress {
    bool recording = false;
    bool stopped = false;          // F8 holds the game, or the game-over picture shows
    uint32_t checkpointFrame = 0;  // the last checkpoint's frame (a multiple of 60; 0 before the first)
    uint64_t checkpointHash = 0;
};

class ReplayKeeper {
public:
    // Older replays beyond this many, of games that made no row, are deleted.
    static constexpr size_t KEPT_OTHERS = 20;

    ReplayKeeper(GameHost& realHost, Clock& realClock);

    GameHost& host() { return recorder.host(); }
    Clock& clock() { return recorder.clock(); }
    // After the game was initialised: it is recorded from here on, by this program.
    void attach(Game& game, uint8_t program);
    // The next game runs under a world-table ticket (see ReplayRecorder).
    void runUnderTicket(const std::string& ticket, int32_t seed);

    // On the game's thread, around each frame step. A game that ended in the
    // step is written out, and handed to onFinished.
    void beginFrame();
    void endFrame();
    // The program ends: a game still running is kept as far as it went.
    void finishAtExit();

    // Safe to read from any thread.
    RecordingProgress progress() const;

    // Called on the game's thread with each replay written; must not wait.
    std::function<void(const FinishedReplay&)> onFinished;

private:
    void keep(bool madeRowAnyway);
    void publishProgress();

    ReplayRecorder recorder;
    Game* game = nullptr;
    std::atomic<bool> recordingNow{false};
    std::atomic<uint32_t> lastCheckpointFrame{0};
    std::atomic<uint64_t> lastCheckpointHash{0};
};
