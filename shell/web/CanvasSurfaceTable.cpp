#include "shell/web/CanvasSurfaceTable.h"

#include "shell/web/BrowserYield.h"

#include <emscripten.h>

namespace {

constexpr uint32_t OPAQUE_ALPHA = 0xFF000000;
constexpr uint32_t WORDS_565 = 0x10000;
constexpr int SCREEN_WIDTH = 640;  // the game opens its display at this size
constexpr int SCREEN_HEIGHT = 480;

EM_JS(void, putCanvasPixels, (const uint32_t* pixels, int width, int height),
      { Module.quarzoCanvas.show(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height); });

}  // namespace

void CanvasSurfaceTable::present() {
    SoftSurfaceTable::present();
    showOnCanvas();
}

void CanvasSurfaceTable::setGamma(int redPercent, int greenPercent, int bluePercent) {
    SoftSurfaceTable::setGamma(redPercent, greenPercent, bluePercent);
    shownColors.clear();
    showOnCanvas();
}

// A colour value 0x00BBGGRR is, byte for byte, RGBA with a zero alpha.
void CanvasSurfaceTable::showOnCanvas() {
    beforeShowingPicture();
    if (shownColors.empty()) {
        shownColors.resize(WORDS_565);
        for (uint32_t word = 0; word < WORDS_565; ++word) shownColors[word] = screenColor(word) | OPAQUE_ALPHA;
    }
    const std::vector<uint32_t>& front = frontPixels();
    if (front.size() != static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT) return;  // no display opened
    canvasPixels.resize(front.size());
    for (size_t i = 0; i < front.size(); ++i) canvasPixels[i] = shownColors[front[i] & (WORDS_565 - 1)];
    putCanvasPixels(canvasPixels.data(), SCREEN_WIDTH, SCREEN_HEIGHT);
}
