/*
 * Stands between a game and its real host and clock, passing answers through and writing them to a
 * tape in the order they were asked for. gameStarts() begins a fresh tape and gameEnds() closes
 * it; beginFrame() and endFrame() go around a frame step, and take() hands out the result. The
 * active flag decides whether anything is written, and endFrame() needs a game from attach().
 */
#include "replay/Recorder.h"

#include "game/ForwardingClock.h"
#include "game/ForwardingHost.h"
#include "game/Game.h"
#include "replay/StateHash.h"

#include <string>
#include <utility>

class ReplayRecorder::RecordingClock final : public ForwardingClock {
public:
    RecordingClock(ReplayRecorder& recorder, Clock& real) : ForwardingClock(real), recorder(recorder) {}

    int64_t performanceCounter() override {
        const int64_t value = real.performanceCounter();
        // Kept even while nothing is recorded, since start() stores the latest reading as the
        // replay's start counter.
        recorder.lastCounter = value;
        if (recorder.active) recorder.tape.counter(value);
        return value;
    }
    uint32_t milliseconds() override {
        const uint32_t value = real.milliseconds();
        recorder.lastCounter = value;
        if (recorder.active) recorder.tape.milliseconds(value);
        return value;
    }

private:
    ReplayRecorder& recorder;
};

class ReplayRecorder::RecordingHost final : public ForwardingHost {
public:
    RecordingHost(ReplayRecorder& recorder, GameHost& real) : ForwardingHost(real), recorder(recorder) {}

    bool keyHeld(int virtualKey) override {
        const bool held = real.keyHeld(virtualKey);
        if (recorder.active) recorder.tape.key(virtualKey, held);
        return held;
    }
    int levelTimerTicks() override {
        // Ticks waiting to be handed on are added once and zeroed: 2 real ticks and 1 waiting give
        // 3 records.
        const int ticks = real.levelTimerTicks() + std::exchange(recorder.ticksToHandOn, 0);
        if (recorder.active)
            for (int tick = 0; tick < ticks; ++tick) recorder.tape.levelTimer();
        return ticks;
    }
    char nextTypedCharacter() override {
        const char typed = real.nextTypedCharacter();
        if (recorder.active && typed) recorder.tape.typed(typed);
        return typed;
    }
    int32_t calendarTime() override {
        // The tape gets the shifted value, the one the game sees.
        const int32_t value = recorder.calendar(real.calendarTime());
        if (recorder.active) recorder.tape.calendar(value);
        return value;
    }
    void gameStarts() override {
        // Taken before recording starts, because calendar() measures from it.
        recorder.calendarAtStart = real.calendarTime();
        recorder.start();
        real.gameStarts();
    }
    void gameEnds(const char* name) override {
        recorder.finish(name);
        real.gameEnds(name);
    }

private:
    ReplayRecorder& recorder;
};

ReplayRecorder::ReplayRecorder(GameHost& realHost, Clock& realClock)
    : wrappedHost(std::make_unique<RecordingHost>(*this, realHost)),
      wrappedClock(std::make_unique<RecordingClock>(*this, realClock)) {}

ReplayRecorder::~ReplayRecorder() = default;

GameHost& ReplayRecorder::host() { return *wrappedHost; }
Clock& ReplayRecorder::clock() { return *wrappedClock; }
void ReplayRecorder::attach(Game& g) { game = &g; }

// start() leaves these fields alone, so one call serves later games too.
void ReplayRecorder::describe(uint64_t picturesHash, const std::string& programVersion, uint8_t program) {
    header.picturesHash = picturesHash;
    header.programVersion = programVersion;
    header.program = program;
}

void ReplayRecorder::runUnderTicket(const std::string& ticket, int32_t seed) {
    // Holds for the next game only: start() moves the ticket into the header and clears it here.
    nextTicket = ticket;
    ticketSeed = seed;
}

int32_t ReplayRecorder::calendar(int32_t real) const {
    if (header.ticket.empty()) return real;
    // Under a ticket the time runs on from the seed: seed 1000, start 5000 and now 5003 give 1003.
    // The unsigned arithmetic wraps where signed would overflow.
    return static_cast<int32_t>(static_cast<uint32_t>(ticketSeed) + static_cast<uint32_t>(real) -
                                static_cast<uint32_t>(calendarAtStart));
}

void ReplayRecorder::start() {
    tape = TapeWriter();
    header.ticket = nextTicket;
    nextTicket.clear();
    header.finished = false;
    header.name.clear();
    header.frames = 1;  // the step that started the game is the first
    header.rules = game && game->isGdi() ? REPLAY_RULES_GDI : REPLAY_RULES_DDRAW;
    lastCheckpointFrame = 0;
    int64_t frequency = 0;
    // 0 stands for a clock without a performance counter; on playback performanceFrequency() then
    // returns false.
    header.counterFrequency = wrappedClock->performanceFrequency(frequency) ? frequency : 0;
    header.startCounter = lastCounter;
    ended = false;
    active = true;
}

void ReplayRecorder::finish(const char* name) {
    if (!active) return;
    std::string typed = name;
    // Drops the trailing spaces. For a blank name the search gives npos, and npos + 1 is 0, so the
    // whole name goes.
    typed.erase(typed.find_last_not_of(' ') + 1);
    header.name = typed;
    header.finished = true;
    active = false;
    ended = true;
}

void ReplayRecorder::beginFrame() {
    if (!active) return;
    if (header.frames >= MAX_REPLAY_FRAMES) {
        active = false;  // longer than a replay may be: what there is stays, unfinished
        return;
    }
    // The frame record has to stand before the answers given within the step, as playback takes it
    // first.
    tape.frame();
    header.frames += 1;
}

void ReplayRecorder::endFrame() {
    if (!active || !game) return;
    header.score = game->score;
    header.level = game->level;
    // The count already includes this step and the one that started the game, which keeps it in
    // line with the player's frames + 1.
    if (header.frames % CHECKPOINT_FRAMES != 0) return;
    lastCheckpointFrame = header.frames;
    lastCheckpointHash = hashGameState(*game);
    tape.checkpoint(lastCheckpointHash);
}

Replay ReplayRecorder::take() {
    Replay replay{header, tape.bytes()};
    // A game still under way gives its present score and level. After finish() the header's values
    // stay, since the game may have moved on.
    if (game && !ended) {
        replay.header.score = game->score;
        replay.header.level = game->level;
    }
    tape = TapeWriter();
    // The copy is made, so the recorder starts empty: another take() before a new game gives 0
    // frames. The description stays in the header.
    header.frames = 0;
    active = false;
    ended = false;
    return replay;
}
