/*
 * Plays a replay while splitting the tape's time into play and waits. The game runs against
 * wrappers around the player's host and clock and a surface table that counts pictures; during a
 * frame step these note what they see in one shared step record. When the step returns,
 * measureStep completes the record and PlaybackTime::add folds it into the totals, the picture
 * average and the checkpoints.
 */
#include "board/PlaybackTime.h"

#include "board/AtFrame.h"

#include "game/ForwardingClock.h"
#include "game/ForwardingHost.h"
#include "game/Game.h"
#include "graphics/soft/SoftSurfaceTable.h"

#include <algorithm>

namespace {

// The display's frame time is believed between these: before the first play
// step, the slowest.
constexpr double SLOWEST_PICTURE = 1.0 / 30;
constexpr double FASTEST_PICTURE = 1.0 / 240;

}  // namespace

class TimedPlayback::MeasuringClock final : public ForwardingClock {
public:
    MeasuringClock(TimedPlayback& owner, Clock& real) : ForwardingClock(real), owner(owner) {}

    int64_t performanceCounter() override { return owner.readClock(real.performanceCounter(), true); }
    uint32_t milliseconds() override { return static_cast<uint32_t>(owner.readClock(real.milliseconds(), false)); }

private:
    TimedPlayback& owner;
};

class TimedPlayback::MeasuringHost final : public ForwardingHost {
public:
    MeasuringHost(TimedPlayback& owner, GameHost& real) : ForwardingHost(real), owner(owner) {}

    // A negative length counts as no sleep, though the real host still gets it as given; 250 adds
    // 0.25 s.
    void sleep(int milliseconds) override {
        // Every pause sleeps as it begins, whether or not its loop runs.
        if (owner.paused())
            owner.step.pauseBegan = true;
        else
            owner.step.sleptSeconds += std::max(0, milliseconds) / 1000.0;
        real.sleep(milliseconds);
    }
    void startLevelTimer() override {
        owner.levelTimer.started();
        real.startLevelTimer();
    }
    void stopLevelTimer() override {
        owner.levelTimer.stopped();
        real.stopLevelTimer();
    }

private:
    TimedPlayback& owner;
};

class TimedPlayback::CountingSurfaceTable final : public SoftSurfaceTable {
public:
    // A worker draws nothing, from the game's start on: the rules read only the pictures loaded.
    CountingSurfaceTable(TimedPlayback& owner, Build build) : SoftSurfaceTable(build), owner(owner) {
        setScreenDrawn(false);
    }

    void present() override {
        shown();
        SoftSurfaceTable::present();
    }
    void presentAt(int x, int y) override {
        shown();
        SoftSurfaceTable::presentAt(x, y);
    }
    // A gamma change counts as a picture too, so a fade made of these alone still earns display
    // time.
    void setGamma(int red, int green, int blue) override {
        shown();
        SoftSurfaceTable::setGamma(red, green, blue);
    }

private:
    void shown() {
        if (!owner.paused()) ++owner.step.pictures;
    }
    TimedPlayback& owner;
};

const TimedCheckpoint* PlaybackTime::at(int64_t frame) const { return atFrame(checkpoints, frame); }

double PlaybackTime::pictureSeconds() const {
    if (playSteps == 0) return SLOWEST_PICTURE;
    // The sum covers at most the latest 60 steps, hence the divisor. A mean of 0.05 s is taken as
    // 1/30, one of 0.002 s as 1/240.
    const double mean = recentSum / static_cast<double>(std::min(playSteps, DISPLAY_STEPS));
    return std::clamp(mean, FASTEST_PICTURE, SLOWEST_PICTURE);
}

void PlaybackTime::add(const StepSeen& step) {
    // A clock that went backwards counts as zero, which also keeps the clamp's upper bound from
    // falling below its lower one.
    const double spent = std::max(0.0, step.spent);
    const double moved = step.inPlay ? std::clamp(step.frameSeconds, 0.0, spent) : 0.0;
    // Worked out before this step enters the average, so it cannot raise its own picture time.
    // With 3 s spent, 0.02 moved, 1 s slept and 30 pictures at 1/60 s, the waits are 1.5 s: played
    // grows by 0.02, credited by 1.52.
    const double waits =
        step.sleptSeconds + static_cast<double>(std::max<int64_t>(1, step.pictures)) * pictureSeconds();
    played += moved;
    credited += moved + std::min(spent - moved, waits);
    pauses += step.pauseBegan ? 1 : 0;
    if (step.inPlay) {
        playEndFrame = step.framesPlayed;
        // From the 61st play step on, the slot about to be overwritten holds the oldest step,
        // which leaves the sum as the new one enters.
        double& oldest = recentSteps[playSteps % DISPLAY_STEPS];
        recentSum += moved - (playSteps >= DISPLAY_STEPS ? oldest : 0.0);
        oldest = moved;
        ++playSteps;
    }
    if (step.framesPlayed % CHECKPOINT_FRAMES == 0) checkpoints.push_back({step.framesPlayed, played, credited});
}

TimedPlayback::TimedPlayback(ReplayPlayer& player, const ReplayHeader& header)
    : player(player),
      measuringHost(std::make_unique<MeasuringHost>(*this, player.host())),
      measuringClock(std::make_unique<MeasuringClock>(*this, player.clock())),
      claimed(header) {
    player.onLevelTimerTick([this] { levelTimer.ticked(); });
}

// Defaulted here, where the wrapper classes are complete, because the unique_ptr members must be
// able to delete them.
TimedPlayback::~TimedPlayback() = default;

GameHost& TimedPlayback::host() { return *measuringHost; }
Clock& TimedPlayback::clock() { return *measuringClock; }
SurfaceTable* TimedPlayback::makeSurfaceTable(Build build) { return new CountingSurfaceTable(*this, build); }

bool TimedPlayback::paused() const { return game && game->state == STATE_PAUSED; }

int64_t TimedPlayback::readClock(int64_t value, bool counter) {
    claimed.read(value, counter);
    // The claimed clock takes the reading first, so the level timer is given the new time.
    levelTimer.clockRead(claimed.seconds());
    return value;
}

template <typename Step>
void TimedPlayback::measureStep(Game& g, Step run) {
    const double clockBefore = claimed.seconds();
    // Cleared before the run, because the wrappers write into it meanwhile. The state is read
    // before the run, which may change it, and the frame time after it.
    step = StepSeen{};
    step.inPlay = g.state == STATE_PLAY;
    run();
    step.frameSeconds = step.inPlay ? static_cast<double>(g.frameSeconds) : 0.0;
    step.spent = claimed.seconds() - clockBefore;
    step.framesPlayed = player.result().frames;
    measured.add(step);
}

PlaybackResult TimedPlayback::play(Game& g) {
    game = &g;
    measureStep(g, [&] { player.begin(g); });
    while (!player.ended()) measureStep(g, [&] { player.step(g); });
    measured.levelTimerHeld = levelTimer.held();
    game = nullptr;
    return player.result();
}
