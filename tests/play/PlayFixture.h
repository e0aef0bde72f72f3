#pragma once

// A game on the soft surface table with the scripted host, set up for play
// scenes: its font gives every glyph a colour of its own, so texts can be read
// back from the screen, and each sleep of 100 ms or more keeps the picture
// shown while it lasted (announcements, pause, game over).

#include "game/ForwardingHost.h"
#include "game/Game.h"
#include "graphics/soft/SoftSurfaceTable.h"
#include "core/FakeClock.h"
#include "shell/scripted/ScriptedHost.h"

#include <string>
#include <vector>

// Forwards to the scripted host and watches the long sleeps.
class WatchingHost final : public ForwardingHost {
public:
    explicit WatchingHost(ScriptedHost& scripted) : ForwardingHost(scripted) {}
    void watch(Game& watched) { game = &watched; }

    void sleep(int milliseconds) override;

    struct LongSleep {
        int milliseconds;
        Image screen;
        bool showingGameOver;
    };
    std::vector<LongSleep> longSleeps;
    int64_t slept = 0;

private:
    Game* game = nullptr;
};

class PlayFixture {
public:
    explicit PlayFixture(Build build, double frameSeconds = 1.0 / 60);
    // With the pictures of artDir/gfx in place of the test pictures.
    PlayFixture(Build build, const std::string& artDir);
    ~PlayFixture();

    // initialise; from then on each frame-timer reading is one frame later.
    void start();
    // start, a new game's numbers, then the frame that starts level 1: the game is in play.
    void startPlaying();
    void frame();
    void frames(int count);
    // The next frame measures this many seconds.
    void longFrame(double seconds);

    SoftSurfaceTable& soft() { return *static_cast<SoftSurfaceTable*>(game.surfaces); }
    bool isGdi() const { return game.isGdi(); }

    // A falling block of a kind at (32 x column, y), marked in the grid as a new one is.
    Entity& addFallingBlock(int kind, int column, double y);
    Entity& addShot(double x, double y, bool flyingLeft);
    // The ship placed and at rest, no longer blinking.
    void placeShip(double x, double y);

    // A picture's colour well inside it, as the screen shows it.
    ColorRef colourOf(SurfaceHandle surface) const;

    std::string dir;
    double step;
    FakeClock clock;
    ScriptedHost scripted;
    WatchingHost host;
    Game game;

private:
    std::string previousDir;
};

// The text in the fixture's font at (x, y), up to length characters; '#' where
// a cell shows no glyph.
std::string readText(const Image& screen, int x, int y, int length);
