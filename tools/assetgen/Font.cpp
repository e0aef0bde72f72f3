/*
 * Draws text and the font sheet from one table of ASCII-art glyphs. Both drawFontText and drawFont
 * look a character up with glyphFor and hand its rows to drawGlyph, which paints the shadow and
 * then the graded ink into a cell. They differ only in where the cells go: side by side along a
 * line, or in a grid in the order of FONT_CHARACTERS.
 */
#include "tools/assetgen/Font.h"

#include "tools/assetgen/Palette.h"

#include <cstring>
#include <utility>
#include <vector>

// A character's position here fixes its cell on the sheet: 'a' has index 10, so its cell starts at
// x = 70, y = 0. The 46 characters leave the last 14 of the 60 cells transparent. Adding one also
// needs a glyph in the table, or its cell stays empty.
const char FONT_CHARACTERS[] = "0123456789abcdefghijklmnopqrstuvwxyz!?., :/)-+";

// Const objects are normally private to their source file; the extern declaration in the header
// makes this one visible to others.
const TextStyle FONT_STYLE = {palette::TEXT_WHITE, palette::TEXT_PALE, palette::TEXT_SHADOW};

namespace {

// Glyphs are 5 wide; their first row is the cell's second row. Capitals height
// is 7 rows, lower case 5, descenders reach two rows below the base line.
const std::vector<std::pair<char, Rows>>& glyphTable() {
    // Built on the first call and kept until the program ends, so references and row pointers into
    // it stay valid. Blank leading rows hold small letters at the right height, and trailing rows
    // may be left out.
    static const std::vector<std::pair<char, Rows>> table = {
        {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
        {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
        {'3', {".###.", "#...#", "....#", "..##.", "....#", "#...#", ".###."}},
        {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
        {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
        {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
        {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
        {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
        {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
        {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
        {'b', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "####."}},
        {'c', {".....", ".....", ".###.", "#....", "#....", "#...#", ".###."}},
        {'d', {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####"}},
        {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
        {'f', {"..##.", ".#..#", ".#...", "###..", ".#...", ".#...", ".#..."}},
        {'g', {".....", ".....", ".####", "#...#", "#...#", ".####", "....#", "#...#", ".###."}},
        {'h', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
        {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."}},
        {'j', {"...#.", ".....", "..##.", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
        {'k', {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."}},
        {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#...#"}},
        {'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
        {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
        {'p', {".....", ".....", "####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
        {'q', {".....", ".....", ".####", "#...#", "#...#", ".####", "....#", "....#", "....#"}},
        {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
        {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
        {'t', {".#...", ".#...", "###..", ".#...", ".#...", ".#..#", "..##."}},
        {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
        {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
        {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
        {'x', {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
        {'y', {".....", ".....", "#...#", "#...#", "#...#", ".####", "....#", "#...#", ".###."}},
        {'z', {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"}},
        {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
        {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
        {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
        {',', {".....", ".....", ".....", ".....", ".....", ".##..", ".##..", "..#..", ".#..."}},
        {' ', {}},
        {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
        {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
        {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
        {'-', {".....", ".....", ".....", ".....", "####.", ".....", "....."}},
        {'+', {".....", ".....", "..#..", "..#..", "#####", "..#..", "..#.."}},
    };
    return table;
}

// Returns null for characters without a glyph, capital letters among them. The space is different:
// it is found, but has no rows, so nothing is drawn for it.
const Rows* glyphFor(char character) {
    for (const auto& [symbol, rows] : glyphTable())
        if (symbol == character) return &rows;
    return nullptr;
}

constexpr int GLYPH_TOP = 1;   // first cell row a glyph may ink
// Nine rows starting at cell row 1 end at row 9, and the shadow reaches row 10, the last of the
// 11. Across, five columns and the shadow fill six of the seven, which leaves one clear column
// between letters.
constexpr int GLYPH_ROWS = 9;  // capitals, lower case and descenders

void drawGlyph(Image& image, int x, int y, const Rows& rows, const TextStyle& style) {
    // Shadows first, so ink stays on top where a shadow falls on the glyph itself.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t row = 0; row < rows.size(); ++row) {
            // The gradient is measured over the full nine rows, not the glyph's own height, so
            // letters side by side have the same shade on the same row. Row 0 gives weight 0, the
            // base line at row 6 gives 192, and row 8 gives 256, the pure bottom colour.
            const ColorRef ink = mix(style.top, style.bottom, static_cast<int>(row) * 256 / (GLYPH_ROWS - 1));
            for (size_t col = 0; col < rows[row].size(); ++col) {
                if (rows[row][col] != '#') continue;
                const int px = x + static_cast<int>(col), py = y + GLYPH_TOP + static_cast<int>(row);
                // The offset shadow often lands on a pixel of the same glyph, and in a single pass
                // it could overwrite ink already drawn to its upper left or be drawn over
                // unevenly.
                if (pass == 0)
                    plot(image, px + 1, py + 1, style.shadow);
                else
                    plot(image, px, py, ink);
            }
        }
    }
}

}  // namespace

void drawFontText(Image& image, int x, int y, const std::string& text, const TextStyle& style) {
    for (char character : text) {
        if (const Rows* rows = glyphFor(character)) drawGlyph(image, x, y, *rows, style);
        // The position moves on even when no glyph was found, so an unknown character leaves a gap
        // and later ones keep their columns. Line breaks get no special handling, so text stays on
        // one line.
        x += FONT_CELL_WIDTH;
    }
}

Image drawFont() {
    // The sheet is 140 x 33 pixels and begins transparent, so only ink and shadow are opaque.
    Image font = keyedImage(FONT_CELL_WIDTH * FONT_COLUMNS, FONT_CELL_HEIGHT * FONT_ROWS);
    const int count = static_cast<int>(std::strlen(FONT_CHARACTERS));
    for (int n = 0; n < count; ++n)
        if (const Rows* rows = glyphFor(FONT_CHARACTERS[n]))
            drawGlyph(font, (n % FONT_COLUMNS) * FONT_CELL_WIDTH, (n / FONT_COLUMNS) * FONT_CELL_HEIGHT, *rows,
                      FONT_STYLE);
    return font;
}
