/*
 * Turns a short text into a mask by looking up each letter's ASCII rows and stamping them cell by
 * cell. The mask is measured first and filled second, and both passes walk the text with the same
 * advance, so the letters fit the width that was allocated. A character with no drawing becomes a
 * blank of SPACE_WIDTH cells.
 */
#include "tools/assetgen/Lettering.h"

#include <utility>
#include <vector>

namespace {

constexpr int X_HEIGHT = 9;   // rows of a letter above the base line
constexpr int DESCENDER = 4;  // rows below it (g, q)
constexpr int SPACE_WIDTH = 5;

// Only the letters the pictures spell.
const Rows* bigLetter(char letter) {
    // Static storage keeps the returned pointers valid after the call. Most letters have nine
    // rows; g and q have thirteen, which is X_HEIGHT plus DESCENDER. The first row's length is
    // taken as the letter's width, so keep the rows of a letter equally long.
    static const std::vector<std::pair<char, Rows>> letters = {
        {'a',
         {".#######.", "#########", "......###", "..#######", ".########", "###....##", "##.....##", "#########",
          ".#####.##"}},
        {'e',
         {"..#####..", ".#######.", "##.....##", "#########", "#########", "##.......", "###....##", ".#######.",
          "..#####.."}},
        {'g',
         {"..####.##", ".########", "###...###", "##.....##", "##.....##", "##.....##", "###...###", ".########",
          "..####.##", ".......##", "##....###", ".#######.", "..#####.."}},
        {'m',
         {"####.####.", "##########", "##..##..##", "##..##..##", "##..##..##", "##..##..##", "##..##..##",
          "##..##..##", "##..##..##"}},
        {'o',
         {"..#####..", ".#######.", "###...###", "##.....##", "##.....##", "##.....##", "###...###", ".#######.",
          "..#####.."}},
        {'q',
         {"..####.##", ".########", "###...###", "##.....##", "##.....##", "##.....##", "###...###", ".########",
          "..####.##", ".......##", ".......##", ".......##", ".......##"}},
        {'r',
         {"##.#####.", "#########", "####...##", "###......", "##.......", "##.......", "##.......", "##.......",
          "##......."}},
        {'u',
         {"##.....##", "##.....##", "##.....##", "##.....##", "##.....##", "##.....##", "###...###", ".########",
          "..####.##"}},
        {'v',
         {"##.....##", "##.....##", "##.....##", "###...###", ".##...##.", ".###.###.", "..##.##..", "..#####..",
          "...###..."}},
        {'z',
         {"#########", "#########", ".....###.", "....###..", "...###...", "..###....", ".###.....", "#########",
          "#########"}},
    };
    for (const auto& [symbol, rows] : letters)
        if (symbol == letter) return &rows;
    return nullptr;
}

// Adds a gap after each character and takes the last one off again: "me" with a gap of 1 is 10 + 1
// + 9 + 1 - 1 = 20 cells. The text must not be empty, or the result is minus the gap.
int cellsWide(const std::string& text, int gap) {
    int cells = 0;
    for (char letter : text) {
        const Rows* rows = bigLetter(letter);
        cells += (rows ? static_cast<int>((*rows)[0].size()) : SPACE_WIDTH) + gap;
    }
    return cells - gap;
}

}  // namespace

Mask letteringMask(const std::string& text, int cellWidth, int cellHeight, int gap, int chamfer) {
    Mask mask(cellsWide(text, gap) * cellWidth, (X_HEIGHT + DESCENDER) * cellHeight);
    int column = 0;
    for (char letter : text) {
        const Rows* rows = bigLetter(letter);
        if (rows) maskRows(mask, column * cellWidth, 0, *rows, cellWidth, cellHeight, chamfer);
        // This advance must stay the same as the one in cellsWide, or the letters drift out of the
        // mask.
        column += (rows ? static_cast<int>((*rows)[0].size()) : SPACE_WIDTH) + gap;
    }
    return mask;
}
