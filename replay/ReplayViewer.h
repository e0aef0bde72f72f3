#pragma once

// Watching a replay, as every program does it: a game of its own answered
// from the tape, the line "replay: NAME SCORE  m:ss / m:ss" over each of its
// pictures, the waits inside a step (pauses, announcements, fades) passing
// in the tape's time at the chosen speed, a pause that holds it, and jumps:
// played silently at full speed to the frame asked for (from a new game at
// the file's start for a frame behind), then shown from there.

#include "game/Game.h"
#include "replay/Player.h"
#include "replay/ViewerControls.h"

#include <memory>
#include <string>

class WatchedSurfaceTable;

// Time as the viewer sees it, from the program.
class WatchTime {
public:
    virtual ~WatchTime() = default;
    virtual double milliseconds() = 0;
    // Lets a little time pass with the picture as it stands; the program
    // takes its messages meanwhile.
    virtual void wait(double milliseconds) = 0;
};

class ReplayViewer {
public:
    // The program's host gives the window and shows errors; its tables
    // make the surface table the pictures are shown on.
    ReplayViewer(const Replay& replay, ViewerControls& controls, GameHost& programHost, WatchTime& time,
                 SurfaceTableFactory programTables);
    ~ReplayViewer();

    // The game made and its first step shown; false when it cannot start here.
    bool start();
    // One frame step shown, or the jump asked for; nothing while paused.
    // False once the playback has ended.
    bool step();
    // A line in the middle of the last picture, shown for a while unless stopped.
    void showNotice(const std::string& line, double milliseconds);

    Game& game() { return *watched; }
    bool ended() const { return broken || player->ended(); }
    PlaybackResult result() const { return player->result(); }
    int64_t frame() const { return player->result().frames; }

private:
    class TapeTime;
    class PacedWaits;

    bool makeGame();
    void jumpTo(int64_t target);
    // Waits, in slices, until the visible time reaches due; a pause holds
    // it back, and a stop, a jump or the speed changing ends it.
    void waitUntil(double due);
    void tapeRead(double tapeMilliseconds);
    void drawStatus();

    const Replay& replay;
    ViewerControls& controls;
    GameHost& programHost;
    WatchTime& time;
    SurfaceTableFactory programTables;
    std::unique_ptr<TapeTime> tapeTime;
    std::unique_ptr<PacedWaits> waits;
    std::unique_ptr<ReplayPlayer> player;
    std::unique_ptr<Game> watched;
    WatchedSurfaceTable* table = nullptr;
    std::string notice;
    bool jumping = false;
    bool broken = false;  // a new game for a jump back could not start
    // Where this step's tape time started, on the visible clock, at which speed.
    bool anchored = false;
    double anchorTape = 0;
    double anchorVisible = 0;
    int anchorSpeed = 1;
};
