// The three text pages of the attract sequence: credits, block symbols and
// greetings.

#include "game/Game.h"
#include "game/PageFade.h"

namespace {

// Fixed tables hold the texts and their pixel positions, and each page method passes a lambda that
// draws its table to drawFaded. That helper decides from mode and the shared fadeLevel whether the
// lambda runs, and under which tint. The lambda runs before drawFaded returns, so capturing this
// is enough.
struct TextLine {
    const char* text;
    int x;
    int y;
};

// N comes from the array itself, so a line added to a table is drawn without a count to update.
template <size_t N>
void drawLines(Game& game, const TextLine (&lines)[N]) {
    for (const TextLine& line : lines) game.drawText(line.text, line.x, line.y);
}

// The makers are the kites, under their handles.
constexpr TextLine CREDITS[] = {
    {"quarzo programmers and designers", 210, 180},
    {"sparline - member of the kites", 215, 230},
    {"code and graphics", 260, 245},
    {"tailreel - member of the kites", 210, 270},
    {"the c64 style music", 257, 285},
    {"visit us at www.thekites.invalid", 208, 330},
};

constexpr TextLine GREETINGS[] = {
    {"1000 thanx goes out to the kite members:", 70, 180}, {"gustwing - our fastest quarzo pilot,", 70, 205},
    {"when will we play better, eh? :)", 70, 220},         {"loftline - for the bubbles and the tea", 70, 245},
    {"reelhand - keep the old c64 spinning!", 70, 270},    {"drogue - the crystal cave maps rock", 70, 295},
    {"and everybody who flies with the kites!", 70, 320},
};

// The text has no x of its own: it is derived from imageX, so 70 puts the text at 110.
struct SymbolLine {
    int kind;  // in blockImages
    int imageX;
    const char* text;
    int y;
};

// Each line is indented 10 pixels more than the one above it; its text
// follows 40 pixels after its block.
constexpr SymbolLine SYMBOLS[] = {
    {1, 70, "just a block to destroy...25 points + 1 level-point", 200},
    {2, 80, "one more shot...50 points", 220},
    {3, 90, "better handling and speed for your ship...50 points", 240},
    {5, 100, "fill up your energy...50 points", 260},
    {6, 110, "your ship get a faster shot intervall...50 points", 280},
    {7, 120, "all your extras are lost!...100 points", 300},
};

}  // namespace

// In gdi each call moves the fade by one frame's share, 7 units for a frame of 0.02 s, so the page
// must be drawn every frame while it fades.
void Game::drawCreditsPage(int mode) {
    drawFaded(*this, mode, [this] { drawLines(*this, CREDITS); });
}

void Game::drawGreetingsPage(int mode) {
    drawFaded(*this, mode, [this] { drawLines(*this, GREETINGS); });
}

void Game::drawSymbolsPage(int mode) {
    drawFaded(*this, mode, [this] {
        drawText("quarzo symbols:", 70, 180);
        for (const SymbolLine& line : SYMBOLS) {
            // The keyed draw takes the tint drawFaded sets in gdi, so the blocks fade too.
            surfaces->drawKeyed(blockImages->surfaceOf(line.kind), line.imageX, line.y);
            drawText(line.text, line.imageX + 40, line.y);
        }
        drawText("in the game press f8 for pause-mode.", 195, 350);
    });
}
