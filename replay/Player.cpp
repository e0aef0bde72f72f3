/*
 * Answers a game's questions about keys, time and ticks from one tape, and checks its state
 * against the recorded hashes. TapeHost and TapeClock pass the questions to the player, which
 * takes the next record only if it fits and otherwise marks the playback as drifted. begin() must
 * run before step(); both end in finishStep(), which compares checkpoints, counts the frame and
 * decides whether playback is over.
 */
#include "replay/Player.h"

#include "game/Game.h"
#include "replay/StateHash.h"

namespace {

// Once drifted, each clock reading moves on by a frame, so waits end.
constexpr int64_t DRIFT_FRAMES_PER_SECOND = 60;

}  // namespace

class ReplayPlayer::TapeClock final : public Clock {
public:
    explicit TapeClock(ReplayPlayer& player) : player(player) {}

    bool performanceFrequency(int64_t& frequency) override {
        frequency = player.replay.header.counterFrequency;
        return frequency > 0;
    }
    int64_t performanceCounter() override { return read(TapeTag::counter); }
    uint32_t milliseconds() override { return static_cast<uint32_t>(read(TapeTag::milliseconds)); }

private:
    // Before the game starts, the clock stands where the recorded game's timer stood.
    int64_t read(TapeTag tag) {
        if (!player.started) return player.lastCounter;
        TapeRecord record;
        if (player.take(tag, record)) return player.lastCounter = record.value;
        const int64_t frequency = player.replay.header.counterFrequency;
        // At 10000000 counts a second a drifted reading adds 166666. Without a frequency the clock
        // is taken to count milliseconds, and a reading adds 1000 / 60 = 16.
        const int64_t countsPerSecond = frequency > 0 ? frequency : 1000;
        return player.lastCounter += countsPerSecond / DRIFT_FRAMES_PER_SECOND;
    }

    ReplayPlayer& player;
};

class ReplayPlayer::TapeHost final : public GameHost {
public:
    TapeHost(ReplayPlayer& player, GameHost* waitHost) : player(player), waitHost(waitHost) {}

    void* window() override { return waitHost ? waitHost->window() : nullptr; }
    bool keyHeld(int virtualKey) override { return player.takeKey(virtualKey); }
    void sleep(int milliseconds) override {
        if (waitHost) waitHost->sleep(milliseconds);
    }
    // The ticks come from the tape, so there is no timer to run.
    void startLevelTimer() override {}
    void stopLevelTimer() override {}
    int levelTimerTicks() override { return player.takeTicks(); }
    char nextTypedCharacter() override { return player.takeTyped(); }
    int32_t calendarTime() override {
        TapeRecord record;
        // After a drift the last value answered is repeated, or 0 if there was none.
        if (player.take(TapeTag::calendar, record)) lastCalendar = static_cast<int32_t>(record.value);
        return lastCalendar;
    }
    void showError(const char* text) override {
        if (waitHost) waitHost->showError(text);
    }
    bool quitRequested() override { return player.drifted; }
    // A replay's table is its own: it locks and shares nothing.

private:
    ReplayPlayer& player;
    GameHost* waitHost;
    int32_t lastCalendar = 0;
};

ReplayPlayer::ReplayPlayer(const Replay& r, GameHost* waitHost)
    : replay(r),
      reader(r.tape.data(), r.tape.size(), r.header.formatVersion),
      tapeHost(std::make_unique<TapeHost>(*this, waitHost)),
      tapeClock(std::make_unique<TapeClock>(*this)),
      lastCounter(r.header.startCounter) {}

ReplayPlayer::~ReplayPlayer() = default;

GameHost& ReplayPlayer::host() { return *tapeHost; }
Clock& ReplayPlayer::clock() { return *tapeClock; }

void ReplayPlayer::differ() {
    // Only the first difference is kept. While a step runs, frames does not count it yet, so a
    // drift in the starting step gives 0.
    if (!drifted) outcome.firstDifference = outcome.frames;
    drifted = true;
}

// Looks ahead without taking the record or causing a drift, for records that may rightly be
// absent: ticks and typed characters.
bool ReplayPlayer::nextIs(TapeTag tag) const {
    TapeTag next;
    return !drifted && reader.peek(next) && next == tag;
}

// Ticks that stand before a frame record were seen between the steps: the
// step's first ask takes them.
int ReplayPlayer::takeTicks() {
    int ticks = ticksBeforeFrame;
    ticksBeforeFrame = 0;
    TapeRecord record;
    while (nextIs(TapeTag::levelTimer) && reader.next(record)) ++ticks;
    // The observer hears of ticks when the game asks for them, not when step() sets them aside.
    if (tickObserver)
        for (int tick = 0; tick < ticks; ++tick) tickObserver();
    return ticks;
}

// The recorder writes nothing when no character was typed, so a missing record means 0 and is no
// drift.
char ReplayPlayer::takeTyped() {
    TapeRecord record;
    return nextIs(TapeTag::typed) && reader.next(record) ? static_cast<char>(record.value) : 0;
}

bool ReplayPlayer::take(TapeTag tag, TapeRecord& record) {
    TapeTag next;
    if (drifted || !reader.peek(next) || next != tag || !reader.next(record)) {
        differ();
        return false;
    }
    return true;
}

bool ReplayPlayer::takeKey(int virtualKey) {
    TapeTag next;
    TapeRecord record;
    // Keys are compared by their low 8 bits. The record is consumed before its key is checked, so
    // a wrong key also uses it up.
    if (!drifted && reader.peek(next) && (next == TapeTag::keyUp || next == TapeTag::keyDown) && reader.next(record) &&
        record.value == (virtualKey & 0xFF))
        return record.tag == TapeTag::keyDown;
    differ();
    return true;
}

void ReplayPlayer::begin(Game& g) {
    // Set before startGame(), so that clock readings made in there come off the tape instead of
    // repeating the start value. The start counts as a frame step but has no frame record.
    started = true;
    g.startGame();
    finishStep(g);
}

bool ReplayPlayer::step(Game& game) {
    if (done) return false;
    TapeTag next;
    TapeRecord record;
    while (nextIs(TapeTag::levelTimer) && reader.next(record)) ++ticksBeforeFrame;
    if (!reader.peek(next)) {
        // A finished game's tape goes on past its game over; a stopped recording ends anywhere.
        if (replay.header.finished) differ();
        return stop();
    }
    if (!take(TapeTag::frame, record)) return stop();
    game.frameStep();
    finishStep(game);
    return !done;
}

void ReplayPlayer::finishStep(Game& game) {
    outcome.score = game.score;
    outcome.level = game.level;
    TapeRecord record;
    // The + 1 counts the step just played, as the recorder's count does when it writes a
    // checkpoint. take() may already have called differ(); a second call changes nothing.
    if (!drifted && (outcome.frames + 1) % CHECKPOINT_FRAMES == 0 &&
        (!take(TapeTag::checkpoint, record) || record.hash != hashGameState(game)))
        differ();
    outcome.frames += 1;
    if (drifted || game.state == STATE_HISCORE) {
        stop();
    } else if (outcome.frames >= replay.header.frames) {
        // The recording reached its game over within this many frames and the game has not, so
        // they differ. An unfinished recording simply ends here.
        if (replay.header.finished) differ();
        stop();
    }
}

// Settles matched from what is known now, so differ() has to come first. The false is for step()
// to hand on.
bool ReplayPlayer::stop() {
    done = true;
    outcome.matched = !drifted && !reader.broken();
    return false;
}

PlaybackResult playWholeReplay(ReplayPlayer& player, Game& game) {
    player.begin(game);
    // If the start already ended the playback, the first step() returns false without touching the
    // game.
    while (player.step(game)) {}
    return player.result();
}
