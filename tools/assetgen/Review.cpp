/*
 * Builds two pictures for judging the artwork by eye: a labelled sheet of everything at double
 * size, and mock title and play screens side by side. The mock screens look pictures up by name
 * and paint from back to front, so the order of the calls decides what covers what. Their
 * coordinates repeat those of the slots and sockets in the display bars and must follow when those
 * move. A name absent from the list ends the drawing with the exception from pictureNamed.
 */
#include "tools/assetgen/Review.h"

#include "tools/assetgen/Canvas.h"
#include "tools/assetgen/Font.h"
#include "tools/assetgen/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int SHEET_WIDTH = 1320;
constexpr int SHEET_MARGIN = 16;
constexpr int LABEL_HEIGHT = 14;
constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;
constexpr int SCREEN_GAP = 8;

// Two greys in 8-pixel squares, so the transparent parts of a picture show up as a pattern on the
// sheet.
void checkerboard(Image& image) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.at(x, y) = ((x / 8 + y / 8) % 2) ? rgb(150, 150, 150) : rgb(118, 118, 118);
}

void blitDoubled(Image& sheet, const Image& picture, int x, int y) {
    for (int py = 0; py < picture.height; ++py)
        for (int px = 0; px < picture.width; ++px) {
            const ColorRef colour = picture.at(px, py);
            // Key-coloured pixels are skipped and leave the checkerboard visible.
            if (!isKey(colour)) fillRect(sheet, x + 2 * px, y + 2 * py, 2, 2, colour);
        }
}

// Gives the name with hyphens for underscores, then the undoubled size: "hud_down" becomes
// "hud-down 640x48".
std::string label(const Picture& picture) {
    std::string text = picture.name;
    std::replace(text.begin(), text.end(), '_', '-');
    return text + " " + std::to_string(picture.image.width) + "x" + std::to_string(picture.image.height);
}

// The game's own text routine, over the font sheet: stops at the first character without a glyph.
void drawText(Image& screen, const Image& font, const std::string& text, int x, int y) {
    for (char character : text) {
        // strchr also finds the closing zero of a string, so a zero character is ruled out first;
        // it would otherwise yield a cell past the last glyph.
        const char* found = character ? std::strchr(FONT_CHARACTERS, character) : nullptr;
        if (!found) return;
        const int cell = static_cast<int>(found - FONT_CHARACTERS);
        // Cells are numbered row by row, so the remainder gives the column on the font sheet and
        // the quotient the row.
        const int left = (cell % FONT_COLUMNS) * FONT_CELL_WIDTH, top = (cell / FONT_COLUMNS) * FONT_CELL_HEIGHT;
        for (int row = 0; row < FONT_CELL_HEIGHT; ++row)
            for (int col = 0; col < FONT_CELL_WIDTH; ++col) {
                const ColorRef colour = font.at(left + col, top + row);
                if (!isKey(colour)) plot(screen, x + col, y + row, colour);
            }
        x += FONT_CELL_WIDTH;
        if (x > SCREEN_WIDTH) return;
    }
}

// A raster bar's height for a phase, as the title swings them.
int rasterY(int phase) { return 260 + static_cast<int>(std::cos(phase * 3.14 / 128) * 3.2 * 30); }

void drawTitleScreen(Image& screen, const std::vector<Picture>& pictures) {
    // The spelled-out reference type matters: without it the lambda would return a copy of the
    // image at each look-up.
    auto picture = [&pictures](const char* name) -> const Image& { return pictureNamed(pictures, name); };
    const Image& font = picture("font");
    blit(screen, picture("title_top"), 0, 0, false);
    blit(screen, picture("title_bottom"), 0, 406, false);
    drawText(screen, font, "version 1.1", 550, 120);
    fillRect(screen, 44, 160, 548, 217, palette::PANEL_BLUE);
    const char* bars[] = {"raster", "raster_red", "raster_yellow", "raster_green"};
    // Two neighbouring bars share a picture through i / 2. Phases run from 192 down to 150, which
    // puts the bars between y = 260 and y = 178, and counting down leaves the plain "raster" bars
    // on top.
    for (int i = 7; i >= 0; --i) blit(screen, picture(bars[i / 2]), 48, rasterY((6 * i + 150) % 256), false);
    // The frame goes on after the panel and the bars, so it covers them wherever they overlap.
    blit(screen, picture("border_left"), 0, 131, true);
    blit(screen, picture("border_right"), 556, 131, true);
    blit(screen, picture("border_top"), 80, 131, false);
    blit(screen, picture("border_bottom"), 80, 370, false);
    drawText(screen, font, "press space to play", 255, 380);
    drawText(screen, font, "quarzo symbols:", 70, 180);
    const struct {
        const char* block;
        const char* text;
    } symbols[] = {
        {"block", "just a block to destroy...25 points + 1 level-point"},
        {"block_shot", "one more shot...50 points"},
        {"block_speed", "better handling and speed for your ship...50 points"},
        {"block_energy", "fill up your energy...50 points"},
        {"block_shotspeed", "your ship get a faster shot intervall...50 points"},
        {"block_noextras", "all your extras are lost!...100 points"},
    };
    // Each line moves 10 pixels right and 20 down, so the list runs diagonally from (70, 200) to
    // (120, 300).
    for (int i = 0; i < 6; ++i) {
        blit(screen, picture(symbols[i].block), 70 + 10 * i, 200 + 20 * i, true);
        drawText(screen, font, symbols[i].text, 110 + 10 * i, 200 + 20 * i);
    }
    drawText(screen, font, "in the game press f8 for pause-mode.", 195, 350);
}

void drawPlayScreen(Image& screen, const std::vector<Picture>& pictures) {
    auto picture = [&pictures](const char* name) -> const Image& { return pictureNamed(pictures, name); };
    blit(screen, picture("bg"), 0, 0, false);
    // Number of landed blocks per column. Twenty columns of 32 pixels fill the 640-pixel screen.
    const int pile[20] = {3, 2, 4, 1, 0, 2, 5, 3, 2, 1, 1, 0, 2, 3, 6, 4, 2, 1, 3, 2};
    for (int column = 0; column < 20; ++column)
        for (int k = 0; k < pile[column]; ++k) blit(screen, picture("block_ground"), 32 * column, 416 - 16 * k, false);
    const struct {
        const char* block;
        int column, y;
    } falling[] = {{"block", 1, 90},
                   {"block_shot", 4, 250},
                   {"block", 7, 40},
                   {"block_speed", 9, 150},
                   {"block_energy", 12, 300},
                   {"block", 13, 120},
                   {"block_shotspeed", 16, 60},
                   {"block_noextras", 18, 210},
                   {"block", 10, 330}};
    for (const auto& block : falling) blit(screen, picture(block.block), 32 * block.column, block.y, false);
    const int shipX = 240, shipY = 220;
    blit(screen, picture("player_right"), shipX, shipY, true);
    for (int i = 0; i < 3; ++i) blit(screen, picture("shot_right"), shipX + 70 + 55 * i, shipY + 20, true);
    blit(screen, picture("shot_left"), 120, 180, true);
    for (int i = 0; i < 4; ++i) blit(screen, picture("dust"), shipX - 6 - 7 * i, shipY + 20 + (i % 2) * 2, false);
    for (int i = 0; i < 9; ++i)
        blit(screen, picture(i % 3 ? "bubble_white" : "bubble_blue"), 400 + (i * 7) % 23, 300 - 9 * i, true);
    const Image& stones = picture("anim_stones");
    for (int i = 0; i < 6; ++i) {
        Image frame = keyedImage(8, 8);
        // Shifting the strip left brings one 8-pixel frame into view: i = 4 picks frame 12 with an
        // offset of -96. This relies on blit cutting off what falls outside the small image.
        blit(frame, stones, -8 * (i * 3 % 20), 0, false);
        blit(screen, frame, 396 + 11 * i - 3 * (i % 2), 318 + 6 * (i % 3), true);
    }
    // The bars come after the playfield so that they stay on top, and before the lights, digits
    // and lives that are laid into them.
    blit(screen, picture("hud"), 0, 0, false);
    Image energy(72, 12);  // the bar at 72 energy: its top-left 72 x 12
    blit(energy, picture("energy"), 0, 0, false);
    blit(screen, energy, 536, 2, false);
    // The light lines must land on the top bar's grooves, which start at rows 0 and 14.
    blit(screen, picture("lightline"), 200, 0, false);
    blit(screen, picture("lightline"), 376, 14, false);
    blit(screen, picture("hud_down"), 0, 432, false);
    const Image& font = picture("font");
    drawText(screen, font, "004250", 60, 3);
    drawText(screen, font, "012800", 190, 3);
    drawText(screen, font, "1:23", 360, 3);
    // The bottom bar starts at 432 and its sockets at rows 6 and 26, hence 438 and 458. The step
    // of 13 matches the sockets too.
    for (int i = 0; i < 3; ++i) blit(screen, picture("ledlight"), 496 + 13 * i, 438, false);
    for (int i = 0; i < 2; ++i) blit(screen, picture("ledlight"), 496 + 13 * i, 458, false);
    for (int i = 0; i < 3; ++i) blit(screen, picture("player_left"), 280 + 16 * i, 440, true);
}

}  // namespace

// Works in two passes because the sheet's height is known only once all pictures are placed.
// places runs parallel to pictures, index for index. An empty list gives a bare strip 32 pixels
// high.
Image drawContactSheet(const std::vector<Picture>& pictures) {
    // Shelf packing: left to right, a new shelf when a picture does not fit.
    struct Place {
        int x, y;
    };
    std::vector<Place> places;
    int x = SHEET_MARGIN, y = SHEET_MARGIN, shelf = 0;
    for (const Picture& picture : pictures) {
        // The label may be wider than the doubled picture, so the larger of the two is reserved.
        const int width = std::max(2 * picture.image.width, static_cast<int>(label(picture).size()) * FONT_CELL_WIDTH);
        // The second test keeps a picture that is too wide even for an empty shelf from opening
        // another one. A 640-pixel picture doubles to 1280 and ends at 1296, within the limit of
        // 1304.
        if (x + width > SHEET_WIDTH - SHEET_MARGIN && x > SHEET_MARGIN) {
            x = SHEET_MARGIN;
            y += shelf + SHEET_MARGIN;
            shelf = 0;
        }
        places.push_back({x, y});
        x += width + SHEET_MARGIN;
        shelf = std::max(shelf, LABEL_HEIGHT + 2 * picture.image.height);
    }
    Image sheet(SHEET_WIDTH, y + shelf + SHEET_MARGIN);
    checkerboard(sheet);
    for (size_t i = 0; i < pictures.size(); ++i) {
        drawFontText(sheet, places[i].x, places[i].y, label(pictures[i]), FONT_STYLE);
        blitDoubled(sheet, pictures[i].image, places[i].x, places[i].y + LABEL_HEIGHT);
    }
    return sheet;
}

// Each screen is painted in its own image, so both can use coordinates from 0 and drawText can
// stop at SCREEN_WIDTH. The play screen then lands at x = 648, and the grey background shows
// through the 8-pixel gap.
Image drawMockScreens(const std::vector<Picture>& pictures) {
    Image title(SCREEN_WIDTH, SCREEN_HEIGHT, rgb(0, 0, 0));
    Image play(SCREEN_WIDTH, SCREEN_HEIGHT, rgb(0, 0, 0));
    drawTitleScreen(title, pictures);
    drawPlayScreen(play, pictures);
    Image both(2 * SCREEN_WIDTH + SCREEN_GAP, SCREEN_HEIGHT, rgb(40, 40, 40));
    blit(both, title, 0, 0, false);
    blit(both, play, SCREEN_WIDTH + SCREEN_GAP, 0, false);
    return both;
}
