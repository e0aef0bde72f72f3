#pragma once

// Where a surface's pixels came from, so that a table whose surfaces were
// lost can load them again: the rectangle at (left, top) of a bitmap file,
// as large as the surface. No path: the game drew it and draws it again.

#include <string>

struct PictureOrigin {
    std::string path;
    int left = 0;
    int top = 0;

    bool known() const { return !path.empty(); }
    PictureOrigin offsetBy(int x, int y) const { return {path, left + x, top + y}; }
};
