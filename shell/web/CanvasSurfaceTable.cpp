#include "shell/web/CanvasSurfaceTable.h"

#include "shell/web/BrowserYield.h"

#include <emscripten.h>

namespace {

constexpr uint32_t OPAQUE_ALPHA = 0xFF000000;
constexpr uint32_t WORDS_565 = 0x10000;
constexpr size_t SCREEN_PIXELS = 640 * 480;  // the game opens its display at this size

// What the page takes for a picture, as bits (screen.js has the same).
constexpr int TAKES_WORDS = 1;
constexpr int TAKES_PIXELS = 2;

// Versions count across tables: a watched replay's table and the live game's share the canvas.
int colorsVersions = 0;

EM_JS(int, formsThePageTakes, (), { return Module.quarzoCanvas.takes(); });
EM_JS(void, showOnPage, (const uint32_t* words, const uint32_t* colors, int colorsVersion, const uint32_t* pixels),
      { Module.quarzoCanvas.show(words, colors, colorsVersion, pixels); });

void lookUpColors(const std::vector<uint32_t>& words, const std::vector<uint32_t>& colors,
                  std::vector<uint32_t>& pixels) {
    pixels.resize(words.size());
    for (size_t i = 0; i < words.size(); ++i) pixels[i] = colors[words[i] & (WORDS_565 - 1)];
}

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
    const int forms = formsThePageTakes();
    if (forms & TAKES_PIXELS) lookUpColors(front, shownColors, shownPixels);
    showOnPage(forms & TAKES_WORDS ? front.data() : nullptr, shownColors.data(), shownColorsVersion,
               forms & TAKES_PIXELS ? shownPixels.data() : nullptr);
}
