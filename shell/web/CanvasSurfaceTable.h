#pragma once

// The ddraw program's surface table in memory (16-bit pixels, gamma), shown
// on the page's canvas: each flip and each gamma change puts the picture the
// player sees on the canvas, at most one picture per display frame. A table
// that holds its pictures back (a replay watched faster than it was played)
// shows only the latest one, when asked.

#include "graphics/soft/SoftSurfaceTable.h"

#include <cstdint>
#include <vector>

class CanvasSurfaceTable final : public SoftSurfaceTable {
public:
    explicit CanvasSurfaceTable(bool holdsPicturesBack = false)
        : SoftSurfaceTable(Build::ddraw), holdsBack(holdsPicturesBack) {}

    void present() override;
    void setGamma(int redPercent, int greenPercent, int bluePercent) override;
    // Shows the latest picture held back, if any.
    void showHeldPicture();

private:
    void showOnCanvas();

    bool holdsBack;
    bool pictureHeld = false;

    // Every 5-6-5 word as RGBA bytes through the current gamma. Made again
    // after each gamma change.
    std::vector<uint32_t> shownColors;
    int shownColorsVersion = 0;  // so that the page takes the table again only when it changed
    // The front buffer's colours as RGBA, for a page that takes them (2D).
    std::vector<uint32_t> shownPixels;
};
