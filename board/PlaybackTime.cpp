#include "board/PlaybackTime.h"

#include "board/AtFrame.h"

#include "game/ForwardingHost.h"
#include "game/Game.h"
#include "graphics/soft/SoftSurfaceTable.h"

#include <algorithm>

namespace {

// The slowest display a genuine game is credited for: a picture shown waits
// for the display's next frame.
constexpr double SECONDS_PER_PICTURE = 1.0 / 30;

}  // namespace

class TimedPlayback::MeasuringClock final : public Clock {
public:
    MeasuringClock(TimedPlayback& owner, Clock& real) : owner(owner), real(real) {}

    bool performanceFrequency(int64_t& frequency) override { return real.performanceFrequency(frequency); }
    int64_t performanceCounter() override {
        const int64_t value = real.performanceCounter();
        owner.claimed.read(value, true);
        return value;
    }
    uint32_t milliseconds() override {
        const uint32_t value = real.milliseconds();
        owner.claimed.read(value, false);
        return value;
    }

private:
    TimedPlayback& owner;
    Clock& real;
};

class TimedPlayback::MeasuringHost final : public ForwardingHost {
public:
    MeasuringHost(TimedPlayback& owner, GameHost& real) : ForwardingHost(real), owner(owner) {}

    void sleep(int milliseconds) override {
        owner.sleptMs += std::max(0, milliseconds);
        real.sleep(milliseconds);
    }

private:
    TimedPlayback& owner;
};

class TimedPlayback::CountingSurfaceTable final : public SoftSurfaceTable {
public:
    CountingSurfaceTable(TimedPlayback& owner, Build build) : SoftSurfaceTable(build), owner(owner) {}

    void present() override {
        shown();
        SoftSurfaceTable::present();
    }
    void presentAt(int x, int y) override {
        shown();
        SoftSurfaceTable::presentAt(x, y);
    }
    void setGamma(int red, int green, int blue) override {
        shown();
        SoftSurfaceTable::setGamma(red, green, blue);
    }

private:
    void shown() {
        if (!owner.game || owner.game->state != STATE_PAUSED) ++owner.picturesShown;
    }
    TimedPlayback& owner;
};

const TimedCheckpoint* PlaybackTime::at(int64_t frame) const { return atFrame(checkpoints, frame); }

TimedPlayback::TimedPlayback(ReplayPlayer& player, const ReplayHeader& header)
    : player(player),
      measuringHost(std::make_unique<MeasuringHost>(*this, player.host())),
      measuringClock(std::make_unique<MeasuringClock>(*this, player.clock())),
      claimed(header) {}

TimedPlayback::~TimedPlayback() = default;

GameHost& TimedPlayback::host() { return *measuringHost; }
Clock& TimedPlayback::clock() { return *measuringClock; }
SurfaceTable* TimedPlayback::makeSurfaceTable(Build build) { return new CountingSurfaceTable(*this, build); }

template <typename Step>
void TimedPlayback::measureStep(Game& g, Step step) {
    const double clockBefore = claimed.seconds();
    sleptMs = 0;
    picturesShown = 0;
    const bool inPlay = g.state == STATE_PLAY;
    step();
    const double spent = std::max(0.0, claimed.seconds() - clockBefore);
    const double played = inPlay ? std::clamp(static_cast<double>(g.frameSeconds), 0.0, spent) : 0.0;
    const double waits =
        sleptMs / 1000.0 + static_cast<double>(std::max<int64_t>(1, picturesShown)) * SECONDS_PER_PICTURE;
    measured.played += played;
    measured.credited += played + std::min(spent - played, waits);
    const int64_t frames = player.result().frames;
    if (inPlay) measured.playEndFrame = frames;
    if (frames % CHECKPOINT_FRAMES == 0) measured.checkpoints.push_back({frames, measured.played, measured.credited});
}

PlaybackResult TimedPlayback::play(Game& g) {
    game = &g;
    measureStep(g, [&] { player.begin(g); });
    while (!player.ended()) measureStep(g, [&] { player.step(g); });
    game = nullptr;
    return player.result();
}
