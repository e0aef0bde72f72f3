#pragma once

// Records a game's replay: a host and a clock that wrap the real ones and
// pass every answer through, writing it on the tape while a game runs, from
// its start on the title until its end. The shell gives the game this host
// and clock, and tells the recorder where each frame step begins and ends.

#include "core/Clock.h"
#include "game/GameHost.h"
#include "replay/ReplayFile.h"
#include "replay/Tape.h"

#include <memory>

class Game;

class ReplayRecorder {
public:
    ReplayRecorder(GameHost& realHost, Clock& realClock);
    ~ReplayRecorder();

    GameHost& host();
    Clock& clock();
    // The game whose state the checkpoints hash, whose score ends the header
    // and whose build gives the rules.
    void attach(Game& game);
    // The pictures' hash, the program's version and which program records
    // (REPLAY_PROGRAM_*) for the header.
    void describe(uint64_t picturesHash, const std::string& programVersion, uint8_t program);

    // gdi: the level timer ticked, for a driver that counts the ticks itself
    // (ScriptedHost::deliverTimerTicks): the game's next ask takes it with
    // the host's, and the tape holds it there.
    void levelTimerTick() { ++ticksToHandOn; }

    // The next game runs under a world-table ticket: its calendar starts at
    // the ticket's seed (so the board chose every level's random numbers),
    // and the ticket goes into the header.
    void runUnderTicket(const std::string& ticket, int32_t seed);

    // Around each frame step of the shell's loop.
    void beginFrame();
    void endFrame();

    bool recording() const { return active; }
    // The last checkpoint written: the frame count it follows (a multiple of
    // 60; 0 before the first) and its state hash, which the world table hears
    // while the game runs.
    uint32_t checkpointFrame() const { return lastCheckpointFrame; }
    uint64_t checkpointHash() const { return lastCheckpointHash; }
    // A game ended since the last take: its replay is ready.
    bool gameEnded() const { return ended; }
    // The replay recorded so far (finished once the game ended), and a fresh
    // start for the next game.
    Replay take();

private:
    class RecordingHost;
    class RecordingClock;
    friend class RecordingHost;
    friend class RecordingClock;

    void start();
    int32_t calendar(int32_t real) const;
    void finish(const char* name);

    std::unique_ptr<RecordingHost> wrappedHost;
    std::unique_ptr<RecordingClock> wrappedClock;
    Game* game = nullptr;
    TapeWriter tape;
    ReplayHeader header;
    bool active = false;
    bool ended = false;
    int64_t lastCounter = 0;  // the last clock reading passed through, recorded or not
    int ticksToHandOn = 0;
    uint32_t lastCheckpointFrame = 0;
    uint64_t lastCheckpointHash = 0;
    std::string nextTicket;
    int32_t ticketSeed = 0;
    int32_t calendarAtStart = 0;  // the real calendar when a game under a ticket started
};
