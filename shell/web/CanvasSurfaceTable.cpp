#include "shell/web/CanvasSurfaceTable.h"

#include "shell/web/BrowserYield.h"

#include <emscripten.h>

namespace {

constexpr uint32_t OPAQUE_ALPHA = 0xFF000000;

EM_JS(void, putCanvasPixels, (const uint32_t* pixels, int width, int height),
      { Module.quarzoCanvas.show(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height); });

}  // namespace

void CanvasSurfaceTable::present() {
    SoftSurfaceTable::present();
    showOnCanvas();
}

void CanvasSurfaceTable::setGamma(int redPercent, int greenPercent, int bluePercent) {
    SoftSurfaceTable::setGamma(redPercent, greenPercent, bluePercent);
    showOnCanvas();
}

// A colour value 0x00BBGGRR is, byte for byte, RGBA with a zero alpha.
void CanvasSurfaceTable::showOnCanvas() {
    beforeShowingPicture();
    const Image screen = screenImage();
    canvasPixels.resize(screen.pixels.size());
    for (size_t i = 0; i < screen.pixels.size(); ++i) canvasPixels[i] = screen.pixels[i] | OPAQUE_ALPHA;
    putCanvasPixels(canvasPixels.data(), screen.width, screen.height);
}
