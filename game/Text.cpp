// One line of text in the 7 x 11 bitmap font.

#include "game/Game.h"

namespace {

constexpr int GLYPH_ADVANCE = 7;
constexpr double LINE_END = 640;

}  // namespace

// Stops at the first character the font lacks (upper case among them) and once
// x runs past the right edge; glyphs partly off-screen are left to the surface
// table's clipping.
void Game::drawText(const char* text, double x, double y) {
    for (const char* c = text; *c; ++c) {
        const unsigned char code = static_cast<unsigned char>(*c);
        const Entity* glyph = code < 128 ? glyphs[code] : nullptr;
        if (!glyph) return;
        surfaces->drawKeyed(glyph->surface, static_cast<int>(x), static_cast<int>(y));
        x += GLYPH_ADVANCE;
        if (x > LINE_END) return;
    }
}
