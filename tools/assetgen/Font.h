#pragma once

// The 7 x 11 bitmap font: the glyphs as ASCII art, the font sheet the game
// cuts into cells, and text stamped into other pictures with the same face.

#include "tools/assetgen/Canvas.h"

#include <string>

// The characters of the font sheet's cells, in reading order.
extern const char FONT_CHARACTERS[];
constexpr int FONT_CELL_WIDTH = 7;
constexpr int FONT_CELL_HEIGHT = 11;
constexpr int FONT_COLUMNS = 20;
constexpr int FONT_ROWS = 3;

// Ink shades from the glyph's top to its bottom, and the shadow one pixel down and right.
struct TextStyle {
    ColorRef top;
    ColorRef bottom;
    ColorRef shadow;
};
extern const TextStyle FONT_STYLE;

// Text with the font's glyphs at (x, y), 7 pixels a character; characters without a glyph are skipped.
void drawFontText(Image& image, int x, int y, const std::string& text, const TextStyle& style);

Image drawFont();
