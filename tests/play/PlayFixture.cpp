/*
 * Runs a real game in a temporary folder, on a fake clock and scripted keys, so tests can arrange
 * a scene and read the screen back. The constructor writes the pictures and makes that folder
 * current, start initialises the game, and each frame delivers keys before one game step. The font
 * codes a cell's number in its colour, which readText decodes from one pixel per character.
 */
#include "tests/play/PlayFixture.h"

#include "tests/support/TestAssets.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr char FONT_CHARACTERS[] = "0123456789abcdefghijklmnopqrstuvwxyz!?., :/)-+";
constexpr int FONT_CELLS = 60;
constexpr int GLYPH_WIDTH = 7;
constexpr int GLYPH_HEIGHT = 11;
constexpr int LONG_SLEEP_MS = 100;

// Cell n gets red 8 x (n mod 32), green 128 or 192 and blue 40: exact in 5-6-5
// pixels too, and no test picture has that blue.
ColorRef glyphColour(int cell) { return rgb(8 * (cell % 32), 128 + 64 * (cell / 32), 40); }

// Undoes glyphColour, or gives -1 for a colour that is no glyph's. Cell 36 has red 32 and green
// 192, so 4 + 32 x (3 - 2) = 36, the '!'.
int cellOfColour(ColorRef colour) {
    const int greenBand = greenOf(colour) >> 6;
    if ((blueOf(colour) >> 3) != 5 || greenBand < 2 || (greenOf(colour) & 0x3F) > 8) return -1;
    return (redOf(colour) >> 3) + 32 * (greenBand - 2);
}

bool writeReadableFont(const std::string& dir) {
    Image sheet(20 * GLYPH_WIDTH, 3 * GLYPH_HEIGHT);
    for (int cell = 0; cell < FONT_CELLS; ++cell)
        for (int y = 0; y < GLYPH_HEIGHT; ++y)
            for (int x = 0; x < GLYPH_WIDTH; ++x)
                sheet.at(GLYPH_WIDTH * (cell % 20) + x, GLYPH_HEIGHT * (cell / 20) + y) = glyphColour(cell);
    return writeBitmap((fs::path(dir) / "gfx" / "font.bmp").string(), sheet);
}

}  // namespace

std::string readText(const Image& screen, int x, int y, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        // Samples the middle of the 7 by 11 glyph. Cells 46 to 59 have colours but no character,
        // so they read as '#'.
        const int cell = cellOfColour(screen.at(x + GLYPH_WIDTH * i + 3, y + 5));
        const bool known = cell >= 0 && cell < static_cast<int>(sizeof FONT_CHARACTERS - 1);
        text += known ? FONT_CHARACTERS[cell] : '#';
    }
    return text;
}

void WatchingHost::sleep(int milliseconds) {
    // The game is null until watch is called. The cast holds because the fixture's factory makes
    // only soft tables.
    if (milliseconds >= LONG_SLEEP_MS && game && game->surfaces)
        longSleeps.push_back(
            {milliseconds, static_cast<SoftSurfaceTable*>(game->surfaces)->screenImage(), game->showingGameOver});
    slept += milliseconds;
    real.sleep(milliseconds);
}

PlayFixture::PlayFixture(Build build, double frameSeconds)
    : dir(makeTempDir("quarzo-play")),
      step(frameSeconds),
      scripted(clock, frameSeconds),
      host(scripted),
      game(build, host, clock, [build] { return new SoftSurfaceTable(build); }),
      previousDir(fs::current_path().string()) {
    // previousDir was read in the initialiser list, before the folder changes here. The readable
    // font is written after the test assets so that it is the font.bmp that stays.
    writeTestAssets(dir);
    writeReadableFont(dir);
    fs::current_path(dir);
    host.watch(game);
}

PlayFixture::PlayFixture(Build build, const std::string& artDir) : PlayFixture(build) {
    fs::copy(fs::path(artDir) / "gfx", fs::path(dir) / "gfx",
             fs::copy_options::overwrite_existing | fs::copy_options::recursive);
}

PlayFixture::~PlayFixture() {
    game.release();
    // The folder stops being current before it is removed, as Windows refuses to delete a current
    // folder. The error codes keep these calls from throwing out of the destructor.
    std::error_code ignored;
    fs::current_path(previousDir, ignored);
    fs::remove_all(dir, ignored);
}

void PlayFixture::start() {
    game.initialise();
    clock.setStep(step);
}

// A new game's numbers without its slides, which cost the gdi table 961
// full-screen copies.
void PlayFixture::startPlaying() {
    start();
    game.lives = 3;
    game.level = 0;
    game.damageRate = 50.0;
    game.shotInterval = 50;
    game.maxShots = 1;
    game.acceleration = 0.5;
    game.clearPlayfield();
    game.state = STATE_NEXT_LEVEL;
    frame();
}

void PlayFixture::frame() {
    scripted.deliverKeys();
    game.frameStep();
}

void PlayFixture::frames(int count) {
    for (int i = 0; i < count; ++i) frame();
}

void PlayFixture::longFrame(double seconds) {
    // The timer reading adds one step itself, so only the rest is advanced: 0.5 s at 1/60 a frame
    // advances about 0.483.
    clock.advance(seconds - step);
    frame();
}

Entity& PlayFixture::addFallingBlock(int kind, int column, double y) {
    // The new entity is at the head after add. Its row is y cut down to whole rows, so y 40 gives
    // row 2, and that grid cell is marked.
    game.fallingBlocks->add(game.blockImages->surfaceOf(kind));
    Entity& block = *game.fallingBlocks->head;
    block.kind = kind;
    block.column = column;
    block.x = 32 * column;
    block.y = y;
    block.speed = 48;
    block.row = static_cast<int>(y) / 16;
    game.setCell(column, block.row, CELL_FALLING);
    game.fallingBlocks->count += 1;
    return block;
}

Entity& PlayFixture::addShot(double x, double y, bool flyingLeft) {
    EntityList& images = flyingLeft ? *game.shotLeftImages : *game.shotRightImages;
    game.shots->add(images.head->surface);
    Entity& shot = *game.shots->head;
    shot.direction = flyingLeft ? 1 : 0;
    shot.x = x;
    shot.y = y;
    game.shotCount += 1;
    return shot;
}

void PlayFixture::placeShip(double x, double y) {
    game.player->posX = x;
    game.player->posY = y;
    game.player->velX = 0;
    game.player->velY = 0;
    game.player->head->blinking = 0;
    game.player->head->blinkTime = 0;
}

ColorRef PlayFixture::colourOf(SurfaceHandle surface) const {
    const auto& table = *static_cast<const SoftSurfaceTable*>(game.surfaces);
    return table.pixelOf(surface, table.widthOf(surface) / 2, table.heightOf(surface) / 2);
}
