// Loading and cutting every picture at start, in a fixed order so that the
// surfaces get the same handles on every run.

#include "game/Font.h"
#include "game/Game.h"

namespace {

constexpr int VIDEO_MEMORY = 1;

// One row of the loading tables below. The kind is the number a picture is looked up by within its
// list, so it must be unique there wherever a lookup such as surfaceOf(6) is used.
struct ImageFile {
    const char* path;
    int kind;
    bool masked;  // gdi: drawn keyed, so it needs a mask
};

// The font sheet is read as 20 by 3 cells of 7 by 11 pixels, an area of 140 by 33.
constexpr int FONT_COLUMNS = 20;
constexpr int FONT_ROWS = 3;
constexpr int GLYPH_WIDTH = 7;
constexpr int GLYPH_HEIGHT = 11;
constexpr int STONE_SIZE = 8;

constexpr int TITLE_PANEL_WIDTH = 548;
constexpr int TITLE_PANEL_HEIGHT = 217;

}  // namespace

// Gives 0 when the picture does not load or, under gdi, when its mask cannot be made. Other builds
// ignore withMask.
SurfaceHandle Game::loadImage(const char* path, bool withMask) {
    const SurfaceHandle handle = surfaces->loadBitmap(path, VIDEO_MEMORY);
    if (handle && withMask && isGdi() && !surfaces->makeMask(handle)) return 0;
    return handle;
}

// Returns 1 when everything loaded and 0 at the first failure, with whatever was loaded until then
// still in the lists.
int Game::loadAssets() {
    // Adds one loaded image to a list under a kind; false at the first failure.
    auto addImage = [&](EntityList* list, const ImageFile& file) {
        const SurfaceHandle handle = loadImage(file.path, file.masked);
        if (!handle || !list->add(handle)) return false;
        // Relies on add() putting the new node at the head of the list, as do the node pointers
        // saved further down.
        list->head->kind = file.kind;
        return true;
    };
    auto addAll = [&](EntityList* list, std::initializer_list<ImageFile> files) {
        for (const ImageFile& file : files)
            if (!addImage(list, file)) return false;
        return true;
    };

    // The order of the rows decides the handles, while the kind is independent of it:
    // block_ground.bmp loads last of the blocks but has kind 4. Moving a row changes handles even
    // if its kind stays.
    if (!addAll(shipLeftImages, {{"gfx/player_left.bmp", 0, true}}) ||
        !addAll(shipRightImages, {{"gfx/player_right.bmp", 0, true}}) ||
        !addAll(shotLeftImages, {{"gfx/shot_left.bmp", 0, true}}) ||
        !addAll(shotRightImages, {{"gfx/shot_right.bmp", 0, true}}) ||
        !addAll(blockImages, {{"gfx/block.bmp", 1, true},
                              {"gfx/block_shot.bmp", 2, true},
                              {"gfx/block_speed.bmp", 3, true},
                              {"gfx/block_energy.bmp", 5, true},
                              {"gfx/block_shotspeed.bmp", 6, true},
                              {"gfx/block_noextras.bmp", 7, true},
                              {"gfx/block_ground.bmp", 4, false}}) ||
        !addAll(backgroundImages, {{"gfx/bg.bmp", 0, false}}) ||
        !addAll(hudImages, {{"gfx/hud.bmp", 1, false},
                            {"gfx/energy.bmp", 2, false},
                            {"gfx/lightline.bmp", 3, false},
                            {"gfx/hud_down.bmp", 4, false},
                            {"gfx/ledlight.bmp", 6, false}}))
        return 0;
    // Looked up by kind, so it has to follow the load of ledlight.bmp.
    ledSurface = hudImages->surfaceOf(6);

    if (!addAll(hudImages, {{"gfx/gameover.bmp", 7, true}}) ||
        !addAll(effectImages, {{"gfx/bubble_white.bmp", 1, true},
                               {"gfx/bubble_blue.bmp", 2, true},
                               {"gfx/dust.bmp", 3, false},
                               {"gfx/raster.bmp", 4, false},
                               {"gfx/raster_red.bmp", 5, false},
                               {"gfx/raster_yellow.bmp", 6, false},
                               {"gfx/raster_green.bmp", 7, false}}))
        return 0;
    // From here pictures are added one at a time, because each node must be taken from the head
    // before the next add replaces it.
    if (!addImage(effectImages, {"gfx/border_left.bmp", 8, true})) return 0;
    borderLeftNode = effectImages->head;
    if (!addImage(effectImages, {"gfx/border_right.bmp", 9, true})) return 0;
    borderRightNode = effectImages->head;
    if (!addImage(effectImages, {"gfx/border_top.bmp", 10, false})) return 0;
    borderTopNode = effectImages->head;
    if (!addImage(effectImages, {"gfx/border_bottom.bmp", 11, false})) return 0;
    borderBottomNode = effectImages->head;
    if (!addImage(effectImages, {"gfx/title_top.bmp", 12, false})) return 0;
    titleTopNode = effectImages->head;
    if (!addImage(effectImages, {"gfx/title_bottom.bmp", 13, false})) return 0;
    titleBottomNode = effectImages->head;

    // The title panel is drawn and not loaded: an empty surface joins the list as kind 14, and its
    // node is stored before fillTitlePanel() runs.
    const SurfaceHandle panel = surfaces->createSurface(TITLE_PANEL_WIDTH, TITLE_PANEL_HEIGHT, VIDEO_MEMORY);
    if (!panel || !effectImages->add(panel)) return 0;
    effectImages->head->kind = 14;
    titlePanelNode = effectImages->head;
    fillTitlePanel();

    // A copy of the background, the only picture in its list. Without it ddraw fails to start,
    // while gdi goes on with a handle of 0.
    playfieldSurface = surfaces->duplicateSurface(backgroundImages->head->surface, VIDEO_MEMORY);
    if (!playfieldSurface && isDdraw()) return 0;

    // The stones come first, and the font is not cut if they fail.
    return cutStones() && cutFont();
}

bool Game::cutStones() {
    const SurfaceHandle sheet = loadImage("gfx/anim_stones.bmp", false);
    if (!sheet) return false;
    for (int i = 0; i < STONE_FRAMES; ++i) {
        // Frames lie side by side in one row: frame 3 starts at x 24. The sheet itself is loaded
        // without a mask, so under gdi each tile gets its own.
        const SurfaceHandle tile = surfaces->cutSurface(sheet, i * STONE_SIZE, 0, STONE_SIZE, STONE_SIZE, VIDEO_MEMORY);
        if (!tile || (isGdi() && !surfaces->makeMask(tile)) || !stoneImages->add(tile)) return false;
        stoneImages->head->kind = i;
        stoneFrames[i] = stoneImages->head;
    }
    // Released after the last cut, since every tile is taken from it.
    surfaces->releaseSurface(sheet);
    return true;
}

bool Game::cutFont() {
    // Characters the font lacks keep a null glyph.
    for (Entity*& glyph : glyphs) glyph = nullptr;
    const SurfaceHandle sheet = loadImage("gfx/font.bmp", false);
    if (!sheet) return false;
    // Leaves out the string's closing zero.
    const int characters = static_cast<int>(sizeof FONT_CHARACTERS) - 1;
    for (int cell = 0; cell < FONT_ROWS * FONT_COLUMNS; ++cell) {
        // Cells run left to right, then down: cell 25 is column 5 of row 1, at x 35, y 11.
        const int x = cell % FONT_COLUMNS * GLYPH_WIDTH, y = cell / FONT_COLUMNS * GLYPH_HEIGHT;
        const SurfaceHandle tile = surfaces->cutSurface(sheet, x, y, GLYPH_WIDTH, GLYPH_HEIGHT, VIDEO_MEMORY);
        if (!tile || (isGdi() && !surfaces->makeMask(tile)) || !glyphImages->add(tile)) return false;
        // Cells beyond the last character are still cut and listed, but no character points to
        // them. The cast keeps a character above 127 from becoming a negative index where char is
        // signed.
        if (cell < characters) glyphs[static_cast<unsigned char>(FONT_CHARACTERS[cell])] = glyphImages->head;
    }
    surfaces->releaseSurface(sheet);
    return true;
}
