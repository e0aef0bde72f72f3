#include "shell/web/CanvasSurfaceTable.h"

#include "shell/web/BrowserYield.h"

#include <emscripten.h>

namespace {

constexpr uint32_t OPAQUE_ALPHA = 0xFF000000;
constexpr uint32_t WORDS_565 = 0x10000;
constexpr size_t SCREEN_PIXELS = 640 * 480;  // the game opens its display at this size

// Versions count across tables: a watched replay's table and the live game's share the canvas.
int colorsVersions = 0;

// The page looks each word up in the table itself, on the GPU where it can.
EM_JS(void, showOnPage, (const uint32_t* words, const uint32_t* colors, int colorsVersion),
      { Module.quarzoCanvas.show(words, colors, colorsVersion); });

}  // namespace

void CanvasSurfaceTable::present() {
    SoftSurfaceTable::present();
    if (holdsBack)
        pictureHeld = true;
    else
        showOnCanvas();
}

void CanvasSurfaceTable::setGamma(int redPercent, int greenPercent, int bluePercent) {
    SoftSurfaceTable::setGamma(redPercent, greenPercent, bluePercent);
    shownColors.clear();
    if (holdsBack)
        pictureHeld = true;
    else
        showOnCanvas();
}

void CanvasSurfaceTable::showHeldPicture() {
    if (!pictureHeld) return;
    pictureHeld = false;
    showOnCanvas();
}

// A colour value 0x00BBGGRR is, byte for byte, RGBA with a zero alpha.
void CanvasSurfaceTable::showOnCanvas() {
    beforeShowingPicture();
    if (shownColors.empty()) {
        shownColors.resize(WORDS_565);
        for (uint32_t word = 0; word < WORDS_565; ++word) shownColors[word] = screenColor(word) | OPAQUE_ALPHA;
        shownColorsVersion = ++colorsVersions;
    }
    const std::vector<uint32_t>& front = frontPixels();
    if (front.size() != SCREEN_PIXELS) return;  // no display opened
    showOnPage(front.data(), shownColors.data(), shownColorsVersion);
}
