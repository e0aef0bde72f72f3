/*
 * Plays a taped game back at a pace one can watch, by holding the game up inside its own clock
 * reads and sleeps. The game reads the tape's clock through TapeTime, which reports each reading
 * to tapeRead; its sleeps go through PacedWaits. Both end in waitUntil, which passes visible time
 * in short slices so that pause, stop, speed and jumps take effect quickly. start comes first,
 * since it makes the player and the game; after that each step plays one frame or carries out a
 * pending jump. An anchor pairing tape time with visible time is dropped at every step, so delays
 * do not pile up.
 */
#include "replay/ReplayViewer.h"

#include "replay/Rules.h"
#include "replay/WatchedSurfaceTable.h"

#include <algorithm>
#include <cstring>

namespace {

// Waits look at the controls at least this often.
constexpr double WAIT_SLICE_MS = 10;
// A wait shorter than this is left to add up with the next.
constexpr double SHORTEST_WAIT_MS = 1;
constexpr int STATUS_X = 24;
constexpr int STATUS_Y = 24;
constexpr int PAUSED_Y = 36;
constexpr int NOTICE_Y = 300;
constexpr int SCREEN_WIDTH = 640;
constexpr int GLYPH_WIDTH = 7;

}  // namespace

// The tape's clock as the watched game reads it; each reading tells the
// viewer how far the tape's time has come.
class ReplayViewer::TapeTime final : public Clock {
public:
    explicit TapeTime(ReplayViewer& viewer) : viewer(viewer) {}

    bool performanceFrequency(int64_t& frequency) override { return tape().performanceFrequency(frequency); }
    int64_t performanceCounter() override {
        const int64_t reading = tape().performanceCounter();
        const int64_t frequency = viewer.replay.header.counterFrequency;
        // The frequency is 0 when the tape has no performance counter, and then there is nothing
        // to convert. At 10,000,000 counts a second, a reading of 5,000,000 is 500 ms.
        if (frequency > 0) viewer.tapeRead(static_cast<double>(reading) * 1000.0 / static_cast<double>(frequency));
        return reading;
    }
    uint32_t milliseconds() override {
        const uint32_t reading = tape().milliseconds();
        // The unsigned difference stays right when the 32-bit clock wraps: from 4294967290 to 4
        // adds 10. The first reading adds nothing, as there is none before it to measure from.
        if (readMilliseconds) elapsedMilliseconds += static_cast<uint32_t>(reading - lastMilliseconds);
        readMilliseconds = true;
        lastMilliseconds = reading;
        viewer.tapeRead(static_cast<double>(elapsedMilliseconds));
        return reading;
    }
    // Called for each new game, whose tape reads from the start again. lastMilliseconds can stay,
    // because it is ignored until a first reading has replaced it.
    void restart() { readMilliseconds = false, elapsedMilliseconds = 0; }

private:
    // Looked up on every call because makeGame replaces the player; a kept reference would outlive
    // its clock.
    Clock& tape() { return viewer.player->clock(); }

    ReplayViewer& viewer;
    bool readMilliseconds = false;
    uint32_t lastMilliseconds = 0;
    uint64_t elapsedMilliseconds = 0;
};

// The waits inside a watched step: at the chosen speed, none while jumping.
class ReplayViewer::PacedWaits final : public GameHost {
public:
    explicit PacedWaits(ReplayViewer& viewer) : viewer(viewer) {}

    void* window() override { return viewer.programHost.window(); }
    bool keyHeld(int) override { return false; }
    void sleep(int milliseconds) override {
        if (viewer.jumping) return;
        // Only the length is scaled, without the anchor: a sleep of 200 ms takes 50 ms at 4x.
        viewer.waitUntil(viewer.time.milliseconds() + milliseconds / static_cast<double>(viewer.controls.speed()));
    }
    void startLevelTimer() override {}
    void stopLevelTimer() override {}
    int32_t calendarTime() override { return 0; }
    void showError(const char* text) override { viewer.programHost.showError(text); }
    bool quitRequested() override { return false; }

private:
    ReplayViewer& viewer;
};

// The replay, controls, host and time are kept by reference and must outlive the viewer. The two
// helpers only store a reference to it here, so they can be made before it is complete.
ReplayViewer::ReplayViewer(const Replay& r, ViewerControls& c, GameHost& host, WatchTime& t, SurfaceTableFactory tables)
    : replay(r),
      controls(c),
      programHost(host),
      time(t),
      programTables(std::move(tables)),
      tapeTime(std::make_unique<TapeTime>(*this)),
      waits(std::make_unique<PacedWaits>(*this)) {}

// Defined here because the unique_ptrs need TapeTime and PacedWaits as complete types. The game is
// declared after the player and so is destroyed before it.
ReplayViewer::~ReplayViewer() = default;

// The old game goes before its player, because it was built on that player's host. table is never
// deleted by this class, so it is cleared along with the game that was given it.
bool ReplayViewer::makeGame() {
    watched.reset();
    table = nullptr;
    tapeTime->restart();
    player = std::make_unique<ReplayPlayer>(replay, waits.get());
    const Build build = replayBuild(replay.header);
    watched = std::make_unique<Game>(build, player->host(), *tapeTime, [this, build]() -> SurfaceTable* {
        SurfaceTable* shown = programTables();
        if (!shown) return nullptr;
        table = new WatchedSurfaceTable(build, std::unique_ptr<SurfaceTable>(shown));
        table->setOverlay([this] { drawStatus(); });
        return table;
    });
    // Success is 1 under the gdi rules and 0 under ddraw, so the answer is compared, not tested
    // for truth. table is still null if the program could not make a surface table.
    return watched->initialise() == startedResult(build) && table;
}

bool ReplayViewer::start() {
    controls.begin(replay.header.frames);
    if (!makeGame()) return false;
    anchored = false;
    player->begin(*watched);
    controls.reached(frame());
    return true;
}

bool ReplayViewer::step() {
    int64_t target;
    // A jump is taken even while paused, so the frame asked for appears and the pause then goes on
    // from there.
    if (controls.takeJump(target)) {
        jumpTo(target);
    } else if (!controls.paused() && !player->ended()) {
        // The step's first clock reading sets a new anchor, so time spent between steps is not
        // caught up by rushing.
        anchored = false;
        player->step(*watched);
    }
    controls.reached(frame());
    return !ended();
}

// Silently up to the frame before the target, whose own step is shown.
void ReplayViewer::jumpTo(int64_t target) {
    jumping = true;
    // The game only runs forward, so a frame behind needs a new game played from the start of the
    // tape. From frame 100, a jump to 700 plays silently to 699 and shows the step that reaches
    // 700.
    if (target < frame()) {
        if (!makeGame()) {
            // It started once on these pictures; should it not again, the playback ends here.
            broken = true;
            jumping = false;
            return;
        }
        // makeGame has just made a new table, so its screen has to be hidden before begin plays
        // the first step.
        table->setScreenShown(false);
        player->begin(*watched);
    }
    table->setScreenShown(false);
    while (!player->ended() && frame() < target - 1) player->step(*watched);
    table->setScreenShown(true);
    jumping = false;
    anchored = false;
    if (!player->ended() && frame() < target) player->step(*watched);
}

// Works out when a reading is due from the anchor. With tape 1000 anchored at visible 5000 and 2x
// speed, reading 1100 is due at 5050. A new speed anchors afresh at the current reading, so time
// already passed is not rescaled.
void ReplayViewer::tapeRead(double tape) {
    if (jumping) return;
    const int speed = controls.speed();
    if (!anchored || anchorSpeed != speed) {
        anchored = true;
        anchorTape = tape;
        anchorVisible = time.milliseconds();
        anchorSpeed = speed;
        return;
    }
    waitUntil(anchorVisible + (tape - anchorTape) / anchorSpeed);
}

// Returns early on a stop, a jump or a new speed, leaving the caller's next reading to start over.
// A remainder under 1 ms is not waited for; due times are counted from the anchor, so it is made
// up by a later wait.
void ReplayViewer::waitUntil(double due) {
    const int speed = controls.speed();
    while (!controls.stopped() && !controls.jumpPending() && controls.speed() == speed) {
        const double now = time.milliseconds();
        if (controls.paused()) {
            time.wait(WAIT_SLICE_MS);
            // The time held is measured, since a wait may last longer than asked. Moving the
            // anchor along with due keeps the later readings of this step from coming due all at
            // once after the pause.
            const double held = time.milliseconds() - now;
            due += held;
            anchorVisible += held;
        } else if (due - now >= SHORTEST_WAIT_MS) {
            time.wait(std::min(WAIT_SLICE_MS, due - now));
        } else {
            return;
        }
    }
}

void ReplayViewer::drawStatus() {
    const std::string line = watchStatusLine(replay.header.name, replay.header.score, controls);
    watched->drawText(line.c_str(), STATUS_X, STATUS_Y);
    if (controls.paused()) watched->drawText("paused: p plays on", STATUS_X, PAUSED_Y);
    // Centred by glyph width: 17 characters take 119 pixels and start at 260.5.
    if (!notice.empty())
        watched->drawText(notice.c_str(), (SCREEN_WIDTH - GLYPH_WIDTH * static_cast<double>(notice.size())) / 2,
                          NOTICE_Y);
}

void ReplayViewer::showNotice(const std::string& line, double milliseconds) {
    notice = line;
    // Presenting runs the overlay, which draws the notice. The time shown is plain visible time,
    // not changed by speed or pause.
    if (watched && watched->surfaces) watched->surfaces->present();
    const double end = time.milliseconds() + milliseconds;
    for (double now = time.milliseconds(); now < end && !controls.stopped(); now = time.milliseconds())
        time.wait(std::min(WAIT_SLICE_MS, end - now));
}
