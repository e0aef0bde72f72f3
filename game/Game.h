#pragma once

// The one game object: every list and image, the block grid, the ship's and
// the level's numbers, the title sequence, the high-score table, and the
// per-frame dispatch by state.

#include "game/EntityList.h"
#include "game/GameHost.h"
#include "game/Random.h"
#include "game/WorldTable.h"
#include "graphics/Build.h"
#include "graphics/SurfaceTable.h"
#include "core/Clock.h"
#include "core/FrameTimer.h"

#include <atomic>
#include <cstdint>
#include <functional>

constexpr int STATE_PLAY = 1;
constexpr int STATE_TITLE = 2;
constexpr int STATE_HISCORE = 3;
constexpr int STATE_NEXT_LEVEL = 4;
constexpr int STATE_PAUSED = 5;

constexpr int GRID_COLUMNS = 20;
constexpr int GRID_ROWS = 27;
constexpr int STONE_FRAMES = 20;
constexpr int HIGH_SCORE_ROWS = 10;
constexpr int NAME_LENGTH = 25;

// Grid cell values.
constexpr signed char CELL_EMPTY = 0;
constexpr signed char CELL_LANDED = 1;
constexpr signed char CELL_FALLING = 2;

struct HighScoreEntry {
    int32_t score = 0;
    int32_t level = 0;
    char name[32] = {};  // at most 25 characters and a terminating zero
    double homeX = 0;    // off-screen x the row slides from and to
    double curX = 0;     // x on the high-score page now
};

// Makes the program's surface table; null when it cannot be made.
using SurfaceTableFactory = std::function<SurfaceTable*()>;

// The fields marked "checkpoint" are the state a replay's checkpoint hashes
// (replay/StateHash.cpp): all that decides the game's course (of the ship, its
// list's position, speed, direction and blinking; of shots and falling
// blocks, every entity). A field added that the rules read from frame to
// frame belongs there too; the rest is pictures, pages and what is derived.
class Game {
public:
    Game(Build build, GameHost& host, Clock& clock, SurfaceTableFactory makeSurfaceTable);
    ~Game() { release(); }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // ddraw: 0 on success, 99 if already initialised, else the failed step.
    // gdi: 1 on success (also when already initialised), 0 on failure.
    int initialise();
    void frameStep();
    void clearPlayfield();
    void release();
    // ddraw, before a frame: after the screen was lost, brings the surfaces
    // back and draws the game's own pictures again; false while still lost.
    bool restoreLostSurfaces();

    // Title sequence and info pages.
    void titleStep();
    void drawText(const char* text, double x, double y);
    void drawVersion();
    void drawBorders();
    void drawRasterBars();
    void drawSymbolsPage(int mode);
    void drawCreditsPage(int mode);
    void drawGreetingsPage(int mode);
    // The world table as worldView holds it.
    void drawWorldPage(int mode);
    void fillTitlePanel();

    // High-score table and score file.
    int loadScores();
    // Saves the row whose name was typed, merged into the table as score.dat
    // holds it now (other copies of the game may share the file), and shows
    // that table. Rows an earlier save could not write go with it. Without
    // such rows nothing is written.
    void saveScores();
    // Before the table is shown: reads it again if the host learnt that
    // another copy of the game changed the file.
    void refreshScores();
    void insertHighScore();
    void drawScorePage(int mode);
    // The program ends: a new high score is saved with its name as typed so far.
    void saveUnfinishedEntry();
    // The typed name is final: the row is saved and the game has ended.
    void confirmEntry();

    // New game and level start. startGame is what Space on the title does.
    void startGame();
    void newGame();
    void startLevel();
    void respawn();
    void revealSprite(SurfaceHandle surface, double x, double y);

    // Play step.
    void playStep();
    void countdownTick();
    // gdi: counts down the level timer's ticks the host has seen since the last ask.
    void takeLevelTimerTicks();
    // The character typed since the last ask, kept for the name entry.
    void takeTypedCharacter();
    // A wait inside a frame step; gdi then takes the ticks that came meanwhile.
    void wait(int milliseconds);

    // Effects.
    void spawnBubbles(int force, double x, double y, int count, int dustLook);
    void updateBubbles();
    void spawnDebris(int count, double x, double y);
    void updateDebris();
    void spawnDust(double x, double y, double speed);
    void updateDust();

    // HUD, messages, pause and game over.
    void drawHud();
    void pause();
    void gameOver();

    // Falling blocks and the block grid.
    void spawnFallingBlock();
    int updateFallingBlocks();

    // Where the two programs differ.
    bool isGdi() const { return build == Build::gdi; }
    bool isDdraw() const { return build == Build::ddraw; }
    // A picture the gdi program draws opaque and the ddraw program keyed.
    void drawPicture(SurfaceHandle surface, int x, int y);

    // The block grid by column and row; a cell outside it reads as empty
    // and ignores writes, whatever a position or a long frame gives.
    // Inline: the rules look cells up hundreds of times a frame.
    signed char cellAt(int column, int row) const {
        if (column < 0 || column >= GRID_COLUMNS || row < 0 || row >= GRID_ROWS) return CELL_EMPTY;
        return grid[column][row];
    }
    void setCell(int column, int row, signed char value);

    const Build build;
    GameHost& host;
    Random random;  // checkpoint

    SurfaceTable* surfaces = nullptr;
    EntityList* shipLeftImages = nullptr;
    EntityList* shipRightImages = nullptr;
    EntityList* shotLeftImages = nullptr;
    EntityList* shotRightImages = nullptr;
    EntityList* blockImages = nullptr;
    EntityList* player = nullptr;         // checkpoint
    EntityList* shots = nullptr;          // checkpoint
    EntityList* fallingBlocks = nullptr;  // checkpoint
    EntityList* backgroundImages = nullptr;
    EntityList* hudImages = nullptr;
    EntityList* effectImages = nullptr;
    EntityList* bubbles = nullptr;
    EntityList* stoneImages = nullptr;
    EntityList* debris = nullptr;
    EntityList* dust = nullptr;
    EntityList* rasterBars = nullptr;
    EntityList* glyphImages = nullptr;
    int32_t levelClock = 0;  // checkpoint; ddraw: calendar second of the last countdown tick
    FrameTimer* frameTimer = nullptr;
    float frameSeconds = 0;
    Entity* borderLeftNode = nullptr;
    Entity* borderRightNode = nullptr;
    Entity* borderTopNode = nullptr;
    Entity* borderBottomNode = nullptr;
    Entity* titleTopNode = nullptr;
    Entity* titleBottomNode = nullptr;
    Entity* titlePanelNode = nullptr;
    Entity* stoneFrames[STONE_FRAMES] = {};
    Entity* glyphs[256] = {};  // by character code as an unsigned byte
    int movedX = 0;
    int movedY = 0;
    int initialised = 0;
    int dying = 0;                                   // checkpoint
    signed char grid[GRID_COLUMNS][GRID_ROWS] = {};  // checkpoint
    int columnX[GRID_COLUMNS] = {};
    int rowY[GRID_ROWS] = {};
    SurfaceHandle playfieldSurface = 0;
    std::atomic<int> state{0};  // checkpoint
    // The game-over picture shows: play has stopped, though the state is still play.
    std::atomic<bool> showingGameOver{false};
    int shotCount = 0;          // checkpoint
    std::atomic<int> lives{0};  // checkpoint
    double energy = 0;          // checkpoint
    int level = 0;              // checkpoint
    double damageRate = 0;
    std::atomic<int> timeMinutes{0};  // checkpoint
    std::atomic<int> timeSeconds{0};  // checkpoint
    int shotInterval = 0;
    std::atomic<double> explosionTime{0};  // checkpoint
    int ambientBubbles = 0;
    int speedExtras = 0;
    int shotSpeedExtras = 0;
    SurfaceHandle ledSurface = 0;
    int entryRow = 0;
    int entryCursor = 0;
    double rasterStepTime = 0;
    int titlePage = 0;
    double fadeLevel = 0;
    double pageTime = 0;
    HighScoreEntry highScores[HIGH_SCORE_ROWS];
    int score = 0;  // checkpoint
    int bestScore = 0;
    double shotCooldown = 0;  // checkpoint
    double lightLineX = 0;
    double cosTable[256] = {};
    int maxShots = 0;
    int maxFallingBlocks = 0;
    double acceleration = 0;
    int titleDrawn = 0;
    // The character typed last and not yet taken by the name entry; 0 for none.
    char typedKey = 0;
    // The host's world table, if it reaches a board (never owned), and what it
    // gave as the world-table page last began.
    WorldTable* worldTable = nullptr;
    WorldTableView worldView;

private:
    int createObjects();
    int loadAssets();
    SurfaceHandle loadImage(const char* path, bool withMask);
    bool cutStones();
    bool cutFont();
    void buildTables();
    void showScores(const HighScoreEntry (&rows)[HIGH_SCORE_ROWS]);
    bool readScoresWithUnsaved(HighScoreEntry (&rows)[HIGH_SCORE_ROWS]);

    // Rows whose names were confirmed but that score.dat could not take yet,
    // best first; a score of 0 marks an empty place.
    HighScoreEntry unsavedRows[HIGH_SCORE_ROWS];

    Clock& clock;
    SurfaceTableFactory makeSurfaceTable;
};
